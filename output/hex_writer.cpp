// The object file: Intel HEX, INHX8M (byte addresses, low byte first),
// INHX16 (word addresses, high byte first) or INHX32 (INHX8M's records, with
// an extended linear address record before the first record and wherever
// the upper 16 bits of the byte address change).
#include <algorithm>
#include <cstdio>
#include <string>

#include "input/echo.h"
#include "output/output_files.h"
#include "pass/run.h"

namespace tarvek {

namespace {

constexpr int HEX_RECORD_WORDS = 8;

// Two uppercase hexadecimal digits of the byte `value`.
char* put_hex_byte(char* p, unsigned value) {
    *p++ = "0123456789ABCDEF"[(value >> 4) & 0xF];
    *p++ = "0123456789ABCDEF"[value & 0xF];
    return p;
}

class HexRecords {
public:
    explicit HexRecords(HexFormat format) : format_(format) {}

    // Whether a record's address lay beyond what the format's 16-bit
    // address field reaches (INHX8M above word 0x7FFF).
    bool out_of_reach() const { return out_of_reach_; }

    // One data record of `count` words starting at word address `address`.
    void data(std::uint32_t address, const std::uint16_t* words, int count) {
        bool bytes = format_ != HEX_INHX16;
        unsigned length = static_cast<unsigned>(bytes ? 2 * count : count);
        std::uint32_t field = bytes ? 2 * address : address;
        if (format_ != HEX_INHX32 && field + length - 1 > 0xFFFF) out_of_reach_ = true;
        if (format_ == HEX_INHX32 && (field >> 16) != segment_) {
            // An extended linear address record: ":02000004HHLL" and its checksum.
            segment_ = field >> 16;
            unsigned high = segment_ >> 8, low = segment_ & 0xFF;
            char record[16] = ":02000004";
            char* q = put_hex_byte(put_hex_byte(record + 9, high), low);
            q = put_hex_byte(q, (0x100 - ((6 + high + low) & 0xFF)) & 0xFF);
            *q++ = '\n';
            text_.append(record, static_cast<std::size_t>(q - record));
        }
        unsigned sum = length + (field & 0xFF) + ((field >> 8) & 0xFF);
        // ":LLAAAA00", the data, the checksum: at most 9 + 4 * 255 + 3 bytes.
        char text[9 + 4 * 255 + 3];
        char* p = text;
        *p++ = ':';
        p = put_hex_byte(p, length);
        p = put_hex_byte(put_hex_byte(p, (field >> 8) & 0xFF), field & 0xFF);
        p = put_hex_byte(p, 0);
        for (int i = 0; i < count; i++) {
            unsigned high = words[i] >> 8, low = words[i] & 0xFF;
            p = bytes ? put_hex_byte(put_hex_byte(p, low), high) : put_hex_byte(put_hex_byte(p, high), low);
            sum += high + low;
        }
        p = put_hex_byte(p, (0x100 - (sum & 0xFF)) & 0xFF);
        *p++ = '\n';
        text_.append(text, static_cast<std::size_t>(p - text));
    }

    // Records for every run of used cells in `cells`, cut after eight words,
    // at an unused cell and at the end.
    template <typename Used>
    void runs(std::uint32_t base, const std::uint16_t* cells, int size, Used used) {
        for (int start = 0; start < size;) {
            if (!used(cells[start])) {
                start++;
                continue;
            }
            int count = 1;
            // INHX32: a record stays within one 64 KB segment.
            while (count < HEX_RECORD_WORDS && start + count < size && used(cells[start + count]) &&
                   (base + static_cast<std::uint32_t>(start + count)) % 0x8000 != 0)
                count++;
            data(base + static_cast<std::uint32_t>(start), cells + start, count);
            start += count;
        }
    }

    void end() { text_ += ":00000001FF\n"; }
    const std::string& text() const { return text_; }

private:
    HexFormat format_;
    std::uint32_t segment_ = 0xFFFFFFFF;
    bool out_of_reach_ = false;  // INHX32: the upper address bits of the last record
    std::string text_;
};

}  // namespace

// Writes the object file, replacing an existing one whole.
void Run::write_hex_file(const std::string& path, HexFormat format) {
    FileReplacement file;
    stage_hex_file(path, format, file);
    commit_output(file, path);
}

// Writes the object file's content under a temporary name (see
// FileReplacement); commit_output puts it in place. Until then a failure
// elsewhere leaves an existing object file as it was.
void Run::stage_hex_file(const std::string& path, HexFormat format, FileReplacement& file) {
    const DeviceInfo& device = *current_device;
    HexRecords hex(format);
    hex.runs(0, code_image.cover(static_cast<std::size_t>(device.program_size)), device.program_size,
             [](std::uint16_t w) { return w != EMPTY_WORD; });
    if (id_words[0] != EMPTY_WORD) hex.data(device.id_address, id_words, 4);
    for (int i = 0; i < std::max<int>(1, device.config_words); i++)
        if (config_words[i] != EMPTY_WORD)
            hex.data(device.config_address + static_cast<std::uint32_t>(i), &config_words[i], 1);
    hex.runs(core_info(device.core).eeprom_address, eeprom_image, device.eeprom_size,
             [](std::uint16_t c) { return c <= 0xFF; });
    hex.end();
    if (hex.out_of_reach())
        fatal("PIC%s's object file holds addresses above 0xFFFF: write it in INHX32 (-ihx32)", device.name);

    if (!file.begin(path)) fatal("Can't create file '%s'", echo(path).c_str());
    if (!file.write(hex.text())) {
        file.discard();
        fatal("Can't write file '%s'", echo(path).c_str());
    }
}

void Run::commit_output(FileReplacement& file, const std::string& path) {
    if (!file.commit()) fatal("Can't write file '%s'", echo(path).c_str());
}

}  // namespace tarvek
