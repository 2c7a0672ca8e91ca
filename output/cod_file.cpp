// The .cod symbolic debug file; the layout and its limits are described in
// cod_file.h.
#include "output/cod_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "codegen/devices.h"
#include "input/char_classes.h"
#include "input/text.h"

namespace tarvek {

namespace {

// Every table and every field offset below is counted in these blocks; block n starts at byte n *
// 512.
constexpr std::size_t BLOCK = 512;
// cod_bytes stops adding segments, line blocks and symbol blocks once the total would pass this.
constexpr std::uint32_t MAX_BLOCKS = 0xFFFF;     // block numbers are 16-bit
// A word address divided by this gives the segment number, and the remainder gives the address
// inside the segment.
constexpr std::uint32_t SEGMENT_WORDS = 0x8000;  // words described by one directory
// 256 words of 2 bytes fill one 512-byte block, and 128 such pages make up one 0x8000-word
// segment.
constexpr std::uint32_t PAGE_WORDS = 256;        // words in one code block
constexpr std::uint32_t LAST_WORD_ADDRESS = 0x7FFFFFFF;
// 127 runs of 4 bytes each take 508 bytes, which fits the single memory-map block.
constexpr std::size_t MAX_RUNS = 127;  // memory-map entries in its one block
constexpr std::size_t FILE_SLOT = 64;
// 512 / 64 gives 8 file-name slots per block, so the 256 slots take at most 32 blocks.
constexpr std::size_t FILES_PER_BLOCK = BLOCK / FILE_SLOT;
constexpr std::size_t MAX_FILES = 256;  // the file number is a byte
constexpr std::size_t LINE_RECORD = 6;
// 84 records of 6 bytes each use 504 bytes of a block.
constexpr std::size_t LINES_PER_BLOCK = 84;  // bytes 504..511 stay zero
constexpr std::uint8_t LINE_FLAGS = 0x80;
constexpr std::size_t MAX_SYMBOL_NAME = 127;

// Directory fields (byte offsets in a directory block).
constexpr std::size_t DIR_SOURCE = 0x100;
constexpr std::size_t DIR_DATE = 0x140;
constexpr std::size_t DIR_TIME = 0x148;
constexpr std::size_t DIR_VERSION = 0x14A;
constexpr std::size_t DIR_COMPILER = 0x15E;
constexpr std::size_t DIR_NOTICE = 0x16A;
constexpr std::size_t DIR_FILE_NAMES = 0x1AE;
constexpr std::size_t DIR_LINES = 0x1B2;
constexpr std::size_t DIR_HIGH_ADDRESS = 0x1B7;
constexpr std::size_t DIR_NEXT = 0x1B9;
constexpr std::size_t DIR_MEMORY_MAP = 0x1BB;
constexpr std::size_t DIR_COD_TYPE = 0x1C3;
constexpr std::size_t DIR_PROCESSOR = 0x1C5;
constexpr std::size_t DIR_LONG_SYMBOLS = 0x1CE;

// Little-endian and only the low 16 bits: for example, 0x1234 is written as 0x34 and then 0x12.
void put16(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Most significant byte first: 0x12345678 is written as 12 34 56 78.
void put32_big(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; i++) out[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A length byte and at most `room` characters.
void put_text(std::string& out, std::size_t at, std::string_view text, std::size_t room) {
    // Bytes beyond the text are not written; they stay zero because cod_bytes zero-fills the whole
    // output first.
    std::size_t n = std::min(text.size(), room);
    out[at] = static_cast<char>(n);
    for (std::size_t i = 0; i < n; i++) out[at + 1 + i] = text[i];
}

void put_range(std::string& out, std::size_t at, std::uint32_t first, std::uint32_t count) {
    // Otherwise the first and last block are written: first 5 with count 3 gives 5 and 7.
    if (count == 0) return;  // 0,0: absent
    put16(out, at, first);
    put16(out, at + 2, first + count - 1);
}

struct Run {
    std::uint32_t first, last;  // word addresses
};

// The words of one directory.
struct Segment {
    // The keys of words are offsets inside the segment, 0..0x7FFF, not full word addresses.
    std::uint32_t number;                          // word address >> 15
    std::map<std::uint32_t, std::uint16_t> words;  // by word address
    std::vector<Run> runs;
    // Kept ascending with no repeats, because the runs are ascending and the filling loop compares
    // each page only with the last one added.
    std::vector<std::uint32_t> pages;  // page indexes 0..127 with a code block
};

// Maximal runs of consecutive addresses, joined across the smallest gaps
// until at most MAX_RUNS remain (the earlier gap first on a tie).
std::vector<Run> memory_runs(const std::map<std::uint32_t, std::uint16_t>& words) {
    std::vector<Run> runs;
    // The map is sorted, so one pass finds the runs: addresses 0, 1, 2, 5, 6 give the runs 0..2
    // and 5..6. An empty map gives no runs.
    for (const auto& [address, value] : words) {
        if (!runs.empty() && runs.back().last + 1 == address)
            runs.back().last = address;
        else
            runs.push_back({address, address});
    }
    if (runs.size() <= MAX_RUNS) return runs;
    std::vector<std::size_t> gaps(runs.size() - 1);  // gap i lies after run i
    for (std::size_t i = 0; i < gaps.size(); i++) gaps[i] = i;
    // The size of a gap is the next run's first address minus this run's last; stable_sort keeps
    // the earlier gap ahead when two gaps are equal.
    std::stable_sort(gaps.begin(), gaps.end(), [&](std::size_t a, std::size_t b) {
        return runs[a + 1].first - runs[a].last < runs[b + 1].first - runs[b].last;
    });
    std::vector<bool> joined(gaps.size(), false);
    // Joining k gaps removes k runs: 130 runs get their 3 smallest gaps joined, which leaves 127.
    for (std::size_t k = 0; k < runs.size() - MAX_RUNS; k++) joined[gaps[k]] = true;
    std::vector<Run> result{runs[0]};
    for (std::size_t i = 1; i < runs.size(); i++) {
        if (joined[i - 1])
            result.back().last = runs[i].last;
        else
            result.push_back(runs[i]);
    }
    return result;
}

struct SymbolRecord {
    const CodSymbol* symbol;
    CodSymbolKind kind;
};

std::string date_text(const CodTime& t) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // These checks keep the months index in range and reject dates that cannot be real. A valid
    // date always gives 7 characters, for example 1, 1, 1970 gives "01Jan70", which fits both the
    // buffer and the 7-byte field.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.year < 0) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%02d%s%02d", t.day, months[t.month - 1], t.year % 100);
    return text;
}

}  // namespace

std::string cod_processor_name(std::string_view device) {
    std::string_view bare = without_pic_prefix(device);
    // A bare leading p or P is removed only when without_pic_prefix removed nothing and a digit
    // follows, so "P16F84" gives "16f84".
    if (bare.size() == device.size() && bare.size() > 1 && to_lower_ascii(bare[0]) == 'p' && is_digit(bare[1]))
        bare.remove_prefix(1);
    return lower(bare);
}

CodOmissions cod_omissions(const CodImage& image) {
    CodOmissions out;
    for (const CodSymbol& s : image.symbols)
        if (s.name.size() > MAX_SYMBOL_NAME && out.long_symbols++ == 0) out.first_long_symbol = s.name;
    // The files as cod_bytes gives them slots; only those with lines matter.
    std::vector<bool> has_lines(image.files.size());
    for (const CodLine& l : image.lines)
        if (l.file < has_lines.size()) has_lines[l.file] = true;
    // This map copies the slot rules of cod_bytes. A repeat takes on the outcome of its first
    // occurrence, so a repeat of a name that came past the 256th slot also has no slot.
    std::unordered_map<std::string_view, bool> seen;  // name: has a slot
    std::size_t slots = 0;
    for (std::size_t i = 0; i < image.files.size(); i++) {
        const std::string& name = image.files[i];
        bool slotted = false;
        if (!name.empty() && name.size() <= FILE_SLOT - 1) {
            auto [it, added] = seen.try_emplace(name, false);
            if (added && slots < MAX_FILES) {
                it->second = true;
                slots++;
            }
            slotted = it->second;
        }
        // Only files that have lines and no slot are reported; a file with an empty name is never
        // reported.
        if (!has_lines[i] || slotted || name.empty()) continue;
        if (name.size() > FILE_SLOT - 1) {
            if (out.long_file_names++ == 0) out.first_long_file_name = name;
        } else if (out.files_past_limit++ == 0) {
            out.first_file_past_limit = name;
        }
    }
    return out;
}

std::string cod_bytes(const CodImage& image) {
    // Words by segment; the last word given for an address counts.
    std::map<std::uint32_t, Segment> by_number;
    // Segment 0 always exists, so block 0 is a directory even when the image has no words.
    by_number[0].number = 0;
    for (const CodWord& w : image.words) {
        if (w.address > LAST_WORD_ADDRESS) continue;
        Segment& s = by_number[w.address / SEGMENT_WORDS];
        s.number = w.address / SEGMENT_WORDS;
        // A later word for the same address replaces the earlier one.
        s.words[w.address % SEGMENT_WORDS] = w.value;
    }

    // File names: slots for the usable ones, in order; `slot_of` maps a file
    // index to its slot, or -1.
    std::vector<const std::string*> slots;
    std::vector<int> slot_of(image.files.size(), -1);
    std::unordered_map<std::string_view, int> seen;
    for (std::size_t i = 0; i < image.files.size(); i++) {
        const std::string& name = image.files[i];
        if (name.empty() || name.size() > FILE_SLOT - 1) continue;
        if (auto it = seen.find(name); it != seen.end()) {
            slot_of[i] = it->second;
            continue;
        }
        // Past 256 slots a new name gets none, but repeats of earlier names are still found above
        // and keep their slot.
        if (slots.size() == MAX_FILES) continue;
        slot_of[i] = static_cast<int>(slots.size());
        seen.emplace(name, slot_of[i]);
        slots.push_back(&name);
    }
    // At most 32 blocks: reserved first, so that the segments leave room.
    std::uint32_t file_blocks = static_cast<std::uint32_t>((slots.size() + FILES_PER_BLOCK - 1) / FILES_PER_BLOCK);

    // Segments while their directory, memory map and code blocks fit.
    std::vector<Segment> segments;
    std::uint32_t blocks = file_blocks;
    // by_number is ascending, so a break drops the highest segments first.
    for (auto& [number, s] : by_number) {
        s.runs = memory_runs(s.words);
        for (const Run& r : s.runs) {
            // A run that spans pages gives each of them a page: words 0xF0..0x110 give pages 0 and
            // 1.
            for (std::uint32_t p = r.first / PAGE_WORDS; p <= r.last / PAGE_WORDS; p++) {
                if (s.pages.empty() || s.pages.back() != p) s.pages.push_back(p);
            }
        }
        // The cost is a directory block, a memory-map block and one block per code page.
        std::uint32_t cost = 2 + static_cast<std::uint32_t>(s.pages.size());
        if (blocks + cost > MAX_BLOCKS) break;
        blocks += cost;
        segments.push_back(std::move(s));
    }

    struct LineRecord {
        std::uint8_t file;
        std::uint16_t line, address;
    };
    std::vector<LineRecord> lines;
    for (const CodLine& l : image.lines) {
        // A line is dropped when its file has no slot or when its line or address does not fit in
        // 16 bits.
        if (l.file >= slot_of.size() || slot_of[l.file] < 0 || l.line > 0xFFFF || l.address > 0xFFFF) continue;
        lines.push_back({static_cast<std::uint8_t>(slot_of[l.file]), static_cast<std::uint16_t>(l.line),
                         static_cast<std::uint16_t>(l.address)});
    }
    std::uint32_t room = blocks < MAX_BLOCKS ? MAX_BLOCKS - blocks : 0;
    std::uint32_t line_blocks =
        static_cast<std::uint32_t>(std::min<std::size_t>((lines.size() + LINES_PER_BLOCK - 1) / LINES_PER_BLOCK, room));
    // When space runs short, only the earliest line records are kept.
    lines.resize(std::min<std::size_t>(lines.size(), line_blocks * LINES_PER_BLOCK));
    blocks += line_blocks;

    // Symbols, packed into blocks: a new block when a record would leave no
    // zero byte after it.
    std::vector<SymbolRecord> symbols;
    for (const CodSymbol& s : image.symbols) {
        if (s.name.empty() || s.name.size() > MAX_SYMBOL_NAME) continue;
        CodSymbolKind kind = s.kind;
        if (kind == COD_REGISTER && s.value >= image.register_limit) kind = COD_CONSTANT;
        symbols.push_back({&s, kind});
    }
    std::vector<std::size_t> symbol_block_of(symbols.size());
    std::uint32_t symbol_blocks = 0;
    std::size_t offset = BLOCK;
    room = blocks < MAX_BLOCKS ? MAX_BLOCKS - blocks : 0;
    std::size_t kept = 0;
    for (; kept < symbols.size(); kept++) {
        // The record size is a length byte, the name, a 2-byte kind and a 4-byte value.
        std::size_t size = symbols[kept].symbol->name.size() + 7;
        // Using >= keeps at least one zero byte after every record: at offset 378, a 134-byte
        // record would end exactly at 512, so it starts a new block instead. Because offset starts
        // at BLOCK, the first record always opens block 0.
        if (offset + size >= BLOCK) {
            // Once the room is used up, this symbol and every later one are left out.
            if (symbol_blocks == room) break;
            symbol_blocks++;
            offset = 0;
        }
        symbol_block_of[kept] = symbol_blocks - 1;
        offset += size;
    }
    symbols.resize(kept);
    blocks += symbol_blocks;

    // Block numbers: directories, code, file names, lines, memory maps, symbols.
    std::uint32_t next = static_cast<std::uint32_t>(segments.size());
    std::vector<std::uint32_t> first_code(segments.size());
    for (std::size_t d = 0; d < segments.size(); d++) {
        first_code[d] = next;
        next += static_cast<std::uint32_t>(segments[d].pages.size());
    }
    std::uint32_t first_file = next;
    next += file_blocks;
    std::uint32_t first_line = next;
    next += line_blocks;
    std::uint32_t first_map = next;
    next += static_cast<std::uint32_t>(segments.size());
    std::uint32_t first_symbol = next;
    next += symbol_blocks;

    // The output is zero-filled, which is what leaves unused words, fields and slot tails at zero.
    std::string out(static_cast<std::size_t>(next) * BLOCK, '\0');
    auto at = [](std::uint32_t block) { return static_cast<std::size_t>(block) * BLOCK; };

    for (std::size_t d = 0; d < segments.size(); d++) {
        const Segment& s = segments[d];
        std::size_t dir = at(static_cast<std::uint32_t>(d));
        for (std::size_t k = 0; k < s.pages.size(); k++) {
            std::uint32_t block = first_code[d] + static_cast<std::uint32_t>(k);
            // Page k's entry sits at byte 2 * page in the index, so pages 0..127 use bytes 0..255,
            // below DIR_SOURCE.
            put16(out, dir + 2 * s.pages[k], block);
            std::uint32_t base = s.pages[k] * PAGE_WORDS;
            for (auto it = s.words.lower_bound(base); it != s.words.end() && it->first < base + PAGE_WORDS; ++it) {
                put16(out, at(block) + 2 * (it->first - base), it->second);
            }
        }
        std::size_t map = at(first_map + static_cast<std::uint32_t>(d));
        for (std::size_t k = 0; k < s.runs.size(); k++) {
            // The map holds byte addresses: a run of words 0..0x1F is written as 0x0000..0x003F,
            // which covers both bytes of the last word.
            put16(out, map + 4 * k, 2 * s.runs[k].first);
            put16(out, map + 4 * k + 2, 2 * s.runs[k].last + 1);
        }
        put_range(out, dir + DIR_MEMORY_MAP, first_map + static_cast<std::uint32_t>(d), 1);
        put16(out, dir + DIR_HIGH_ADDRESS, s.number);
        put16(out, dir + DIR_COD_TYPE, 1);
        // The last directory keeps a zero here, which ends the chain.
        if (d + 1 < segments.size()) put16(out, dir + DIR_NEXT, static_cast<std::uint32_t>(d + 1));
    }

    // The first directory's text fields and tables.
    put_text(out, DIR_SOURCE, image.cod_name, 63);
    if (std::string date = date_text(image.time); !date.empty()) {
        put_text(out, DIR_DATE, date, 7);
        if (image.time.hour >= 0 && image.time.hour < 24 && image.time.minute >= 0 && image.time.minute < 60) {
            // The time is written as hour * 100 + minute, so 14:05 becomes 1405. It is written
            // only when the date is valid as well.
            put16(out, DIR_TIME, static_cast<std::uint32_t>(image.time.hour * 100 + image.time.minute));
        }
    }
    put_text(out, DIR_VERSION, image.version, 18);
    put_text(out, DIR_COMPILER, image.compiler, 11);
    put_text(out, DIR_NOTICE, image.notice, 63);
    put_text(out, DIR_PROCESSOR, image.processor, 8);
    put_range(out, DIR_FILE_NAMES, first_file, file_blocks);
    put_range(out, DIR_LINES, first_line, line_blocks);
    put_range(out, DIR_LONG_SYMBOLS, first_symbol, symbol_blocks);

    for (std::size_t i = 0; i < slots.size(); i++) {
        // Eight slots fill a block, so the offset runs straight on into the next block: slot 9
        // lands in block first_file + 1 at offset 64.
        put_text(out, at(first_file) + i * FILE_SLOT, *slots[i], FILE_SLOT - 1);
    }
    for (std::size_t i = 0; i < lines.size(); i++) {
        // Record i goes in block i / 84 at offset (i % 84) * 6, which leaves the last 8 bytes of
        // each block empty.
        std::size_t p =
            at(first_line + static_cast<std::uint32_t>(i / LINES_PER_BLOCK)) + (i % LINES_PER_BLOCK) * LINE_RECORD;
        out[p] = static_cast<char>(lines[i].file);
        out[p + 1] = static_cast<char>(LINE_FLAGS);
        put16(out, p + 2, lines[i].line);
        put16(out, p + 4, lines[i].address);
    }
    offset = 0;
    for (std::size_t i = 0; i < symbols.size(); i++) {
        // The offsets are worked out again in the same way as the packing loop, starting from zero
        // whenever the assigned block changes.
        if (i == 0 || symbol_block_of[i] != symbol_block_of[i - 1]) offset = 0;
        std::size_t p = at(first_symbol + static_cast<std::uint32_t>(symbol_block_of[i])) + offset;
        const std::string& name = symbols[i].symbol->name;
        put_text(out, p, name, MAX_SYMBOL_NAME);
        put16(out, p + 1 + name.size(), symbols[i].kind);
        put32_big(out, p + 3 + name.size(), symbols[i].symbol->value);
        offset += name.size() + 7;
    }
    return out;
}

bool write_cod_file(const std::string& path, const CodImage& image) {
    std::string bytes = cod_bytes(image);
    // The whole file is built in memory before it is opened, so a failure while building leaves no
    // file behind.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked because buffered data can fail to reach the file only when it is closed.
    return (std::fclose(file) == 0) && written;
}

}  // namespace tarvek
