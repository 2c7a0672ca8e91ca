// The listing file: one numbered entry per assembled line, and the sorted
// symbol table.
#include <algorithm>
#include <cstring>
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

}  // namespace

// Writes the current line's entry, unless there is no listing or it is
// switched off, and clears the line's annotation either way.
void Run::list_line(bool skipped) {
    if (listing_file && listing_switch != LISTING_OFF) {
        std::FILE* out = listing_file;
        int entry = ++listing_line_count;
        char macro_mark = (input_top && input_top->kind == FRAME_MACRO) ? '+' : ' ';
        std::fprintf(out, "%04d%c%c", entry, macro_mark, skipped ? '!' : ' ');
        bool has_values = list_flags & (LIST_CODE | LIST_EEPROM | LIST_WORDS);
        if (list_flags & LIST_VALUE) {
            std::fprintf(out, "%08X  ", static_cast<std::uint32_t>(list_value));
        } else {
            if (list_flags & LIST_ADDRESS) std::fprintf(out, "%04X", static_cast<unsigned>(list_address));
            else std::fputs("    ", out);
            if (has_values)
                std::fprintf(out, "%c%04X ", (list_flags & LIST_FORWARD) ? '?' : ' ', listed_value(*this, 0));
            else
                std::fputs("      ", out);
        }
        std::size_t length = std::strlen(line_buffer);
        std::fwrite(line_buffer, 1, length, out);
        if (length == 0 || line_buffer[length - 1] != '\n') std::fputc('\n', out);
        if (has_values && !(list_flags & LIST_VALUE)) {
            for (int i = 1; i < list_count; i++) {
                std::fprintf(out, "%04d%c ", entry, macro_mark);
                if (list_flags & LIST_ADDRESS) std::fprintf(out, "%04X", static_cast<unsigned>(list_address + i));
                else std::fputs("    ", out);
                std::fprintf(out, " %04X\n", listed_value(*this, i));
            }
        }
        if (listing_switch == LISTING_OFF_AFTER_LINE) listing_switch = LISTING_OFF;
    }
    list_flags = 0;
    list_count = 0;
}

// The global symbols sorted by name, byte by byte.
void Run::list_symbols(std::FILE* stream) {
    std::vector<const Symbol*> symbols;
    global_symbols.for_each([&](const Symbol& s) { symbols.push_back(&s); });
    // Of two records of one name, the newer is listed first.
    std::stable_sort(symbols.begin(), symbols.end(), [](const Symbol* a, const Symbol* b) {
        return std::strcmp(a->name, b->name) < 0;
    });
    std::fputs("\n\nSymbol Table:\nname                 decimal    hex\n", stream);
    for (const Symbol* s : symbols) {
        switch (s->kind) {
            case SK_CONSTANT:
                std::fprintf(stream, "%-20s  %6ld  0x%04lx\n", s->name, static_cast<long>(s->value),
                             static_cast<unsigned long>(static_cast<std::uint32_t>(s->value)));
                break;
            case SK_MACRO: std::fprintf(stream, "%-20s   MACRO\n", s->name); break;
            case SK_UNDEFINED: std::fprintf(stream, "%-20s  UNDEFINED\n", s->name); break;
            case SK_VARIABLE: std::fprintf(stream, "%-20s   ???\n", s->name); break;
        }
    }
}

}  // namespace tarvek
