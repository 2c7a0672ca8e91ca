// Character classes of the source language, by table: plain ASCII only;
// bytes 128..255 and END_OF_INPUT belong to none.
#pragma once

#include <initializer_list>

namespace tarvek {

namespace char_classes {

enum : unsigned char { LETTER = 1, DIGIT = 2, HEX = 4, NAME = 8, BLANK = 16 };

struct Table {
    unsigned char bits[256] = {};
    constexpr Table() {
        for (int c = 'A'; c <= 'Z'; c++) bits[c] = bits[c + 32] = LETTER | NAME;
        for (int c = '0'; c <= '9'; c++) bits[c] = DIGIT | HEX | NAME;
        for (int c = 'A'; c <= 'F'; c++) bits[c] |= HEX, bits[c + 32] |= HEX;
        bits[int{'_'}] = bits[int{'.'}] = NAME;
        for (char c : {' ', '\t', '\v', '\f', '\r'}) bits[static_cast<unsigned char>(c)] = BLANK;
    }
};
inline constexpr Table table;

inline bool has(int c, unsigned char bit) { return c >= 0 && (table.bits[c & 0xFF] & bit); }

}  // namespace char_classes

inline bool is_letter(int c) { return char_classes::has(c, char_classes::LETTER); }
inline bool is_digit(int c) { return char_classes::has(c, char_classes::DIGIT); }
inline bool is_hex_digit(int c) { return char_classes::has(c, char_classes::HEX); }
// Letters, digits, "_" and ".": the characters of a name.
inline bool is_name_char(int c) { return char_classes::has(c, char_classes::NAME); }
// White space other than the line feed.
inline bool is_blank(int c) { return char_classes::has(c, char_classes::BLANK); }

}  // namespace tarvek
