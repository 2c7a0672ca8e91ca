// The listing file: one numbered entry per assembled line, and the sorted
// symbol table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "driver/run.h"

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

// The line just assembled placed program words: its text and where its
// entry starts in the listing are kept by address, for the messages of
// the checks after the pass.
void note_code_line(Run& run) {
    std::uint32_t text_at = static_cast<std::uint32_t>(run.code_line_texts.size());
    run.code_line_texts.append(run.line_buffer);
    run.code_line_texts.push_back('\0');
    if (run.code_line_text_at.empty()) run.code_line_text_at.assign(CODE_IMAGE_SIZE, Run::NO_LINE_TEXT);
    long offset = -1;
    if (run.listing_file) {
        offset = std::ftell(run.listing_file);
        if (run.code_listing_offsets.empty()) run.code_listing_offsets.assign(CODE_IMAGE_SIZE, -1);
    }
    for (int i = 0; i < run.list_count; i++) {
        std::int32_t address = run.list_address + i;
        if (address < 0 || address >= CODE_IMAGE_SIZE) break;
        run.code_line_text_at[static_cast<std::size_t>(address)] = text_at;
        if (offset >= 0) run.code_listing_offsets[static_cast<std::size_t>(address)] = offset;
    }
}

}  // namespace

// Writes the current line's entry, unless there is no listing or it is
// switched off, and clears the line's annotation either way.
void Run::list_line(bool skipped) {
    if ((list_flags & LIST_CODE) && code_checks) note_code_line(*this);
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

// Creates the listing file; the text goes to a buffer in memory until the
// end of the run, or straight to the file when there is no buffer to be
// had.
void Run::open_listing() {
    listing_target = std::fopen(listing_name.c_str(), "w");
    if (!listing_target) fatal("Can't create listing file '%s'", listing_name.c_str());
    std::setvbuf(listing_target, nullptr, _IOFBF, 1 << 16);
    listing_file = open_memstream(&listing_buffer, &listing_buffer_size);
    if (!listing_file) listing_file = listing_target;
}

// Writes the listing to its file and closes it: the text written during
// the run, with the checks' warnings before the entries of their lines (at
// the end when the listing went straight to the file). False when a write
// failed.
bool Run::close_listing() {
    std::FILE* file = std::exchange(listing_file, nullptr);
    std::FILE* target = std::exchange(listing_target, nullptr);
    if (!file) return true;
    bool failed = false;
    std::stable_sort(listing_insertions.begin(), listing_insertions.end(),
                     [](const ListingInsertion& a, const ListingInsertion& b) { return a.offset < b.offset; });
    if (file == target) {
        for (const ListingInsertion& insertion : listing_insertions) std::fputs(insertion.text.c_str(), target);
    } else {
        if (std::fclose(file) != 0) failed = true;  // the buffer is complete now
        std::size_t written = 0;
        for (const ListingInsertion& insertion : listing_insertions) {
            std::size_t at = std::min(static_cast<std::size_t>(insertion.offset), listing_buffer_size);
            std::fwrite(listing_buffer + written, 1, at - written, target);
            std::fwrite(insertion.text.data(), 1, insertion.text.size(), target);
            written = at;
        }
        std::fwrite(listing_buffer + written, 1, listing_buffer_size - written, target);
        std::free(std::exchange(listing_buffer, nullptr));
        listing_buffer_size = 0;
    }
    listing_insertions.clear();
    if (std::ferror(target)) failed = true;
    if (std::fclose(target) != 0) failed = true;
    return !failed;
}

// Closes the listing at the end of a run. A write that failed on the way
// (a full disk) ends the run like a failed object file.
void Run::finish_listing() {
    if (!close_listing()) fatal("Can't write file '%s'", listing_name.c_str());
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
