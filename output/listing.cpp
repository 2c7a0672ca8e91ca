// The listing file: one numbered entry per assembled line, and the sorted
// symbol table.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "input/echo.h"

namespace tarvek {

namespace {

// The value shown for entry `index` (0 = the line itself) of an annotated line.
std::uint16_t listed_value(const Run& run, int index) {
    std::int32_t address = run.list_address + index;
    if (run.list_flags & LIST_CODE)
        return (address >= 0 && address < CODE_IMAGE_SIZE) ? run.code_image[address] : EMPTY_WORD;
    if (run.list_flags & LIST_EEPROM)
        return (address >= 0 && address < EEPROM_IMAGE_SIZE) ? run.eeprom_image[address] : EMPTY_WORD;
    return run.list_words[index];
}

// Formatting into a line buffer, the equivalents of "%0*d" and "%0*X": at
// least `digits` digits, more when the number needs them.
char* put_decimal(char* p, int value, int digits) {
    char text[16];
    int n = 0;
    unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do text[n++] = static_cast<char>('0' + v % 10); while ((v /= 10) != 0);
    if (value < 0) *p++ = '-';
    for (int i = n; i < digits; i++) *p++ = '0';
    while (n > 0) *p++ = text[--n];
    return p;
}

char* put_hex(char* p, std::uint32_t value, int digits) {
    int n = 8;
    while (n > digits && ((value >> (4 * (n - 1))) & 0xF) == 0) n--;
    while (n > 0) *p++ = "0123456789ABCDEF"[(value >> (4 * --n)) & 0xF];
    return p;
}

char* put_text(char* p, const char* text, std::size_t length) {
    std::memcpy(p, text, length);
    return p + length;
}

}  // namespace

// Writes the current line's entry, unless there is no listing or it is
// switched off, and clears the line's annotation either way.
void Run::list_line(bool skipped) {
    if (listing_file && listing_switch != LISTING_OFF) {
        // One entry: "NNNN" "+" "!" then ten data columns, then the source.
        char entry_text[32 + 256 + 1];  // number, marks and data columns; the line; a line feed
        char* p = entry_text;
        int entry = ++listing_line_count;
        char macro_mark = (input_top && input_top->kind == FRAME_MACRO) ? '+' : ' ';
        p = put_decimal(p, entry, 4);
        *p++ = macro_mark;
        *p++ = skipped ? '!' : ' ';
        bool has_values = list_flags & (LIST_CODE | LIST_EEPROM | LIST_WORDS);
        if (list_flags & LIST_VALUE) {
            p = put_text(put_hex(p, static_cast<std::uint32_t>(list_value), 8), "  ", 2);
        } else {
            p = (list_flags & LIST_ADDRESS) ? put_hex(p, static_cast<std::uint32_t>(list_address), 4) : put_text(p, "    ", 4);
            if (has_values) {
                *p++ = (list_flags & LIST_FORWARD) ? '?' : ' ';
                p = put_hex(p, listed_value(*this, 0), 4);
                *p++ = ' ';
            } else {
                p = put_text(p, "      ", 6);
            }
        }
        std::size_t length = std::strlen(line_buffer);
        p = put_text(p, line_buffer, length);
        if (length == 0 || line_buffer[length - 1] != '\n') *p++ = '\n';
        std::fwrite(entry_text, 1, static_cast<std::size_t>(p - entry_text), listing_file);

        // Continuation lines: one per further value, without source text.
        if (has_values && !(list_flags & LIST_VALUE)) {
            for (int i = 1; i < list_count; i++) {
                p = put_decimal(entry_text, entry, 4);
                *p++ = macro_mark;
                *p++ = ' ';
                p = (list_flags & LIST_ADDRESS) ? put_hex(p, static_cast<std::uint32_t>(list_address + i), 4) : put_text(p, "    ", 4);
                *p++ = ' ';
                p = put_hex(p, listed_value(*this, i), 4);
                *p++ = '\n';
                std::fwrite(entry_text, 1, static_cast<std::size_t>(p - entry_text), listing_file);
            }
        }
        if (listing_switch == LISTING_OFF_AFTER_LINE) listing_switch = LISTING_OFF;
    }
    list_flags = 0;
    list_count = 0;
}

// Closes the listing at the end of a run. A write that failed on the way
// (a full disk) ends the run like a failed object file.
void Run::finish_listing() {
    std::FILE* file = std::exchange(listing_file, nullptr);
    if (!file) return;
    bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0) failed = true;
    if (failed) fatal("Can't write file '%s'", echo(listing_name).c_str());
}

// The global symbols sorted by name, byte by byte. Names are compared by
// their first eight bytes, held beside each record in the array being
// sorted, and only on a tie by the records' whole names.
void Run::list_symbols(std::FILE* stream) {
    struct Entry {
        std::uint64_t prefix;  // the first eight bytes, big-endian, zero after the name's end
        const Symbol* symbol;
    };
    std::vector<Entry> entries;
    global_symbols.for_each([&](const Symbol& s) {
        std::uint64_t prefix = 0;
        const char* name = s.name();
        for (int i = 0; i < 8; i++) {
            prefix = prefix << 8 | static_cast<unsigned char>(*name);
            if (*name) name++;
        }
        entries.push_back({prefix, &s});
    });
    // Of two records of one name, the newer is listed first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return (a.prefix & 0xFF) != 0 && std::strcmp(a.symbol->name() + 8, b.symbol->name() + 8) < 0;
    });
    std::fputs("\n\nSymbol Table:\nname                 decimal    hex\n", stream);
    for (const Entry& entry : entries) {
        const Symbol* s = entry.symbol;
        switch (s->kind) {
            case SK_CONSTANT:
                std::fprintf(stream, "%-20s  %6ld  0x%04lx\n", s->name(), static_cast<long>(s->value),
                             static_cast<unsigned long>(static_cast<std::uint32_t>(s->value)));
                break;
            case SK_MACRO: std::fprintf(stream, "%-20s   MACRO\n", s->name()); break;
            case SK_UNDEFINED: std::fprintf(stream, "%-20s  UNDEFINED\n", s->name()); break;
            case SK_VARIABLE: std::fprintf(stream, "%-20s   ???\n", s->name()); break;
        }
    }
}

}  // namespace tarvek
