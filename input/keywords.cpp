#include "input/token.h"

#include <array>
#include <cstdint>

#include "input/text.h"

namespace tarvek {

// ORDER KEYWORDS: kept in step with TokenKind from TK_KW_INCLUDE on.
constexpr const char* const keyword_table[KEYWORD_COUNT] = {
    "include", "macro",  "endm",     "exitm",  "if",     "else",   "endif",   "equ",    "set",   "end",
    "org",     "ds",     "edata",    "config", "picid",  "device", "defined", "streq",  "isstr", "chrval",
    "opt",     "local",  "endlocal", "error",

    "addlw",   "addwf",  "andlw",    "andwf",  "bcf",    "bsf",    "btfsc",   "btfss",  "call",  "clrf",
    "clrw",    "clrwdt", "comf",     "decf",   "decfsz", "goto",   "incf",    "incfsz", "iorlw", "iorwf",
    "movlw",   "movf",   "movwf",    "nop",    "option", "retfie", "retlw",   "return", "rlf",   "rrf",
    "sleep",   "sublw",  "subwf",    "swapf",  "tris",   "xorlw",  "xorwf",
};

namespace {

// An open-addressed table of the keywords' keys (see MAX_KEYWORD_LENGTH)
// replaces a search through the names. Built at compile time: nothing to
// do at start.
constexpr std::size_t SLOTS = 256;

struct Slot {
    std::uint64_t key = 0;
    int kind = TK_IDENT;
};

constexpr std::size_t slot_of(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 56);  // top 8 bits: 0..255
}

constexpr std::array<Slot, SLOTS> keyword_slots = [] {
    std::array<Slot, SLOTS> slots{};
    for (int i = 0; i < KEYWORD_COUNT; i++) {
        std::uint64_t key = 0;
        int shift = 0;
        for (const char* p = keyword_table[i]; *p; p++, shift += 8)
            key |= std::uint64_t{static_cast<unsigned char>(*p)} << shift;
        std::size_t s = slot_of(key);
        while (slots[s].key != 0) s = (s + 1) % SLOTS;
        slots[s] = {key, TK_KW_INCLUDE + i};
    }
    return slots;
}();

}  // namespace

const char* const enhanced_mnemonic_table[ENHANCED_MNEMONIC_COUNT] = {
    "addfsr", "addwfc", "asrf",  "bra",   "brw",   "callw", "lslf",
    "lsrf",   "moviw",  "movlb", "movlp", "movwi", "reset", "subwfb",
};

TokenKind lookup_enhanced_mnemonic(std::string_view name) {
    if (name.size() < 3 || name.size() > 6) return TK_IDENT;
    for (int i = 0; i < ENHANCED_MNEMONIC_COUNT; i++)
        if (equals_ignoring_case(name, enhanced_mnemonic_table[i])) return static_cast<TokenKind>(TK_INSN_ADDFSR + i);
    return TK_IDENT;
}

const char* mnemonic_name(int kind) {
    if (kind >= TK_INSN_ADDFSR && kind <= TK_INSN_SUBWFB) return enhanced_mnemonic_table[kind - TK_INSN_ADDFSR];
    if (kind >= TK_KW_INCLUDE && kind <= TK_INSN_XORWF) return keyword_table[kind - TK_KW_INCLUDE];
    return "";
}

TokenKind keyword_of_key(std::uint64_t key) {
    for (std::size_t s = slot_of(key);; s = (s + 1) % SLOTS) {
        if (keyword_slots[s].key == key) return static_cast<TokenKind>(keyword_slots[s].kind);
        if (keyword_slots[s].key == 0) return TK_IDENT;
    }
}

TokenKind lookup_keyword(const char* name, std::size_t length) {
    if (length < 2 || length > MAX_KEYWORD_LENGTH) return TK_IDENT;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < length; i++) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = to_lower_ascii(c);  // tested first: this loop is hot
        else if (c < 'a' || c > 'z')
            return TK_IDENT;  // keywords are letters only
        key |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
    }
    return keyword_of_key(key);
}

}  // namespace tarvek
