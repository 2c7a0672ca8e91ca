#include "input/token.h"

#include <array>
#include <cstdint>

#include "input/text.h"

namespace tarvek {

// ORDER KEYWORDS: kept in step with TokenKind from TK_KW_INCLUDE on.
const char* const keyword_table[KEYWORD_COUNT] = {
    "include", "macro",  "endm",     "exitm",  "if",     "else",   "endif",   "equ",    "set",   "end",
    "org",     "ds",     "edata",    "config", "picid",  "device", "defined", "streq",  "isstr", "chrval",
    "opt",     "local",  "endlocal", "error",

    "addlw",   "addwf",  "andlw",    "andwf",  "bcf",    "bsf",    "btfsc",   "btfss",  "call",  "clrf",
    "clrw",    "clrwdt", "comf",     "decf",   "decfsz", "goto",   "incf",    "incfsz", "iorlw", "iorwf",
    "movlw",   "movf",   "movwf",    "nop",    "option", "retfie", "retlw",   "return", "rlf",   "rrf",
    "sleep",   "sublw",  "subwf",    "swapf",  "tris",   "xorlw",  "xorwf",
};

namespace {

// Every keyword is at most eight letters long, so a name folded to lower
// case packs into one 64-bit key; an open-addressed table of those keys
// replaces a search through the names.
constexpr std::size_t MAX_KEYWORD_LENGTH = 8;
constexpr std::size_t SLOTS = 256;

struct Slot {
    std::uint64_t key = 0;
    int kind = TK_IDENT;
};

std::uint64_t slot_of(std::uint64_t key) {
    return (key * 0x9E3779B97F4A7C15ull) >> 56;  // top 8 bits: 0..255
}

struct KeywordIndex {
    std::array<Slot, SLOTS> slots{};

    KeywordIndex() {
        for (int i = 0; i < KEYWORD_COUNT; i++) {
            std::uint64_t key = 0;
            for (const char* p = keyword_table[i]; *p; p++) key = (key << 8) | static_cast<unsigned char>(*p);
            std::size_t s = slot_of(key);
            while (slots[s].key != 0) s = (s + 1) % SLOTS;
            slots[s] = {key, TK_KW_INCLUDE + i};
        }
    }
};

const KeywordIndex keyword_index;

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

TokenKind lookup_keyword(const char* name, std::size_t length) {
    if (length < 2 || length > MAX_KEYWORD_LENGTH) return TK_IDENT;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < length; i++) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = to_lower_ascii(c);  // tested first: this loop is hot
        else if (c < 'a' || c > 'z')
            return TK_IDENT;  // keywords are letters only
        key = (key << 8) | static_cast<unsigned char>(c);
    }
    for (std::size_t s = slot_of(key);; s = (s + 1) % SLOTS) {
        if (keyword_index.slots[s].key == key) return static_cast<TokenKind>(keyword_index.slots[s].kind);
        if (keyword_index.slots[s].key == 0) return TK_IDENT;
    }
}

}  // namespace tarvek
