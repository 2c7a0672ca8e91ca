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

// A table of the keywords' keys (see MAX_KEYWORD_LENGTH) by a hash under
// which no two of them share a slot, built at compile time: a lookup is
// one multiplication and one compare, with no search and nothing to do at
// start.
constexpr int SLOT_BITS = 9;
constexpr std::size_t SLOTS = std::size_t{1} << SLOT_BITS;

constexpr std::uint64_t key_of(const char* keyword) {
    std::uint64_t key = 0;
    for (int shift = 0; *keyword; keyword++, shift += 8)
        key |= std::uint64_t{static_cast<unsigned char>(*keyword)} << shift;
    return key;
}

constexpr std::size_t slot_of(std::uint64_t key, std::uint64_t multiplier) {
    return static_cast<std::size_t>((key * multiplier) >> (64 - SLOT_BITS));
}

// The first of the odd multiples of the golden ratio's 64-bit fraction
// that gives each keyword a slot of its own.
constexpr std::uint64_t MULTIPLIER = [] {
    for (std::uint64_t odd = 1;; odd += 2) {
        std::uint64_t multiplier = 0x9E3779B97F4A7C15ull * odd;
        std::array<bool, SLOTS> taken{};
        bool shared = false;
        for (int i = 0; i < KEYWORD_COUNT && !shared; i++) {
            std::size_t s = slot_of(key_of(keyword_table[i]), multiplier);
            shared = taken[s];
            taken[s] = true;
        }
        if (!shared) return multiplier;
    }
}();

struct KeywordSlots {
    std::array<std::uint64_t, SLOTS> keys{};  // 0: no keyword
    std::array<std::uint8_t, SLOTS> kinds{};
};

constexpr KeywordSlots keyword_slots = [] {
    KeywordSlots slots;
    for (int i = 0; i < KEYWORD_COUNT; i++) {
        std::uint64_t key = key_of(keyword_table[i]);
        std::size_t s = slot_of(key, MULTIPLIER);
        slots.keys[s] = key;
        slots.kinds[s] = static_cast<std::uint8_t>(TK_KW_INCLUDE + i);
    }
    return slots;
}();
static_assert(TK_INSN_XORWF <= 255, "keyword kinds fit their slots");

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
    std::size_t s = slot_of(key, MULTIPLIER);
    return keyword_slots.keys[s] == key ? static_cast<TokenKind>(keyword_slots.kinds[s]) : TK_IDENT;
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
