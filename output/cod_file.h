// The .cod symbolic debug file: the file gputils writes beside its HEX file
// and gpsim loads (`gpsim -s prog.cod`) to break on labels and to show and
// step through source lines. It is built from a CodImage, plain data that
// does not depend on the assembler's state.
//
// Layout. The file is a sequence of 512-byte blocks, referred to by number;
// little-endian 16-bit fields except symbol values (32-bit big-endian);
// text is a length byte and the characters, the rest of a field zero.
// Written, in this order:
//   - directory blocks: block 0 describes word addresses 0..0x7FFF (text
//     fields, the first and last block of each table, a 128-entry index of
//     code blocks); each higher 32K-word segment holding words gets one more,
//     chained from block 0 through "next directory" (never the case for
//     12-bit and 14-bit parts, whose last word is EEPROM data at 0x21FF);
//   - code blocks: one per 256-word page holding words, words low byte
//     first, unused words 0;
//   - file-name blocks: eight 64-byte slots each, file number = slot order;
//   - line blocks: 84 six-byte records each (file number, flags 0x80, line,
//     word address), one record per entry of CodImage::lines;
//   - one memory-map block per directory: the runs of used words, which are
//     the only words gpsim loads (it refuses a map spread over two blocks);
//   - long-symbol blocks: length, name, type, value; no record crosses a
//     block and every block ends with a zero byte.
// Short symbols, local scopes and debug messages are not written.
//
// What gpsim needs: the processor in gputils' form (cod_processor_name), a
// LABEL symbol whose value is the word address of a loaded word for
// `break e <label>`, and for source display line records for the loaded
// words whose files are found relative to the directory of the .cod file.
//
// Limits. Nothing is ever written past a field or a block; what does not fit
// is cut or left out by these rules:
//   - text fields are cut: processor to 8 characters, compiler name to 11,
//     version to 18, .cod name and notice to 63;
//   - a file name that is empty, longer than 63 bytes or a repeat of an
//     earlier one gets no slot (gpsim numbers the names it reads, skipping
//     empty slots and repeats, so a slot for it would shift the numbers of
//     all later files); the lines of a repeat go to the first occurrence,
//     those of the others are dropped, as are the lines of files beyond the
//     256th slot (the file number is one byte) and of unknown file indexes
//     (gpsim 0.31 shows source only for files 0..127, gpvc lists 99 files);
//   - a line entry whose line exceeds 65535 or whose address exceeds 0xFFFF
//     is dropped (gpsim reads line records only from the first directory);
//   - a symbol whose name is empty or longer than 127 bytes is dropped
//     (gpsim misreads longer names); a REGISTER symbol whose value is not
//     below register_limit is written as a CONSTANT (gpsim crashes on a
//     register name outside the part's data memory);
//   - of words given twice for one address the last counts; words at word
//     address 0x80000000 or above are dropped;
//   - a segment with more than 127 runs of used words has its runs joined
//     across the smallest gaps until 127 remain; the words in a joined gap
//     are written as 0 (gpsim then loads them as zero words);
//   - block numbers are 16-bit: when the file would exceed 65535 blocks,
//     segments beyond the last that fits are dropped, then line records and
//     finally symbols beyond what fits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

// The symbol types gputils writes, as gpsim treats them.
enum CodSymbolKind : std::uint16_t {
    COD_REGISTER = 2,   // a data-memory address: gpsim names that register after it
    COD_LABEL = 46,     // a program word address: what `break e <name>` finds
    COD_CONSTANT = 47,  // any other value: gpsim ignores it
};

struct CodWord {
    std::uint32_t address;  // word address, as in the HEX file (byte address / 2)
    std::uint16_t value;
};

// Source position of the word at `address`.
struct CodLine {
    std::uint32_t address;  // word address
    std::uint32_t file;     // index into CodImage::files
    std::uint32_t line;     // 1-based
};

struct CodSymbol {
    std::string name;
    std::uint32_t value;
    CodSymbolKind kind;
};

// When the file was made; a month of 0 leaves the date and time fields empty.
struct CodTime {
    int year = 0;    // e.g. 2026; written as two digits
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
};

struct CodImage {
    // The part as gputils names it: "16f84", "12c508" (see cod_processor_name).
    std::string processor;
    // The name of the .cod file itself (informational; gpasm writes it).
    std::string cod_name;
    std::string compiler = "tarvek";
    std::string version;
    std::string notice;
    CodTime time;
    // REGISTER symbols must lie below this (the part's data-memory size).
    std::uint32_t register_limit = 0;

    // Every word of the HEX file: program memory, ID locations,
    // configuration word and data EEPROM (one byte per word, at 0x2100 on
    // 14-bit parts), in any order.
    std::vector<CodWord> words;
    // Source file names, index = file number: the main source first, then
    // each included file once, as the names will be opened relative to the
    // directory of the .cod file.
    std::vector<std::string> files;
    // One entry per emitted word (at least one per instruction that should
    // show a source line); for one address the last entry counts in gpsim.
    std::vector<CodLine> lines;
    std::vector<CodSymbol> symbols;
};

// The processor field for a device name: lower case, without a "PIC" or
// "P" prefix ("16F84" and "PIC16F84" give "16f84"). gpsim looks up "p" + it.
std::string cod_processor_name(std::string_view device);

// The whole file.
std::string cod_bytes(const CodImage& image);

// What cod_bytes leaves out of an image by the limits above that a user
// can meet and fix: symbols whose names are too long, and files with
// source lines whose names are too long or that come past the last file
// number. Counts, and the first name of each.
struct CodOmissions {
    std::size_t long_symbols = 0;
    std::string first_long_symbol;
    std::size_t long_file_names = 0;
    std::string first_long_file_name;
    std::size_t files_past_limit = 0;
    std::string first_file_past_limit;
};
CodOmissions cod_omissions(const CodImage& image);

// Writes cod_bytes(image) to `path`; false when the file cannot be written.
bool write_cod_file(const std::string& path, const CodImage& image);

}  // namespace tarvek
