// Token kinds of the source language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvek {

// The codes are part of the language's definition: lexical kinds 0..33,
// directive and function keywords 34..57, mnemonics 58..94.
// ORDER KEYWORDS: the kinds from TK_KW_INCLUDE on follow keyword_table
// (keywords.cpp) name for name.
enum TokenKind : int {
    TK_INVALID,
    TK_EOF,
    TK_EOL,
    TK_COLON,
    TK_PERIOD,
    TK_DOLLAR,
    TK_COMMA,
    TK_LPAREN,
    TK_RPAREN,
    TK_LBRACKET,
    TK_RBRACKET,
    TK_EQUAL,
    TK_EQ,
    TK_NE,
    TK_LT,
    TK_LE,
    TK_GT,
    TK_GE,
    TK_PLUS,
    TK_MINUS,
    TK_STAR,
    TK_SLASH,
    TK_PERCENT,
    TK_AMPERSAND,
    TK_BAR,
    TK_CARET,
    TK_TILDE,
    TK_SHL,
    TK_SHR,
    TK_BACKSLASH,
    TK_IDENT,
    TK_LOCAL_IDENT,
    TK_NUMBER,
    TK_STRING,

    TK_KW_INCLUDE,
    TK_KW_MACRO,
    TK_KW_ENDM,
    TK_KW_EXITM,
    TK_KW_IF,
    TK_KW_ELSE,
    TK_KW_ENDIF,
    TK_KW_EQU,
    TK_KW_SET,
    TK_KW_END,
    TK_KW_ORG,
    TK_KW_DS,
    TK_KW_EDATA,
    TK_KW_CONFIG,
    TK_KW_PICID,
    TK_KW_DEVICE,
    TK_KW_DEFINED,
    TK_KW_STREQ,
    TK_KW_ISSTR,
    TK_KW_CHRVAL,
    TK_KW_OPT,
    TK_KW_LOCAL,
    TK_KW_ENDLOCAL,
    TK_KW_ERROR,

    TK_INSN_ADDLW,
    TK_INSN_ADDWF,
    TK_INSN_ANDLW,
    TK_INSN_ANDWF,
    TK_INSN_BCF,
    TK_INSN_BSF,
    TK_INSN_BTFSC,
    TK_INSN_BTFSS,
    TK_INSN_CALL,
    TK_INSN_CLRF,
    TK_INSN_CLRW,
    TK_INSN_CLRWDT,
    TK_INSN_COMF,
    TK_INSN_DECF,
    TK_INSN_DECFSZ,
    TK_INSN_GOTO,
    TK_INSN_INCF,
    TK_INSN_INCFSZ,
    TK_INSN_IORLW,
    TK_INSN_IORWF,
    TK_INSN_MOVLW,
    TK_INSN_MOVF,
    TK_INSN_MOVWF,
    TK_INSN_NOP,
    TK_INSN_OPTION,
    TK_INSN_RETFIE,
    TK_INSN_RETLW,
    TK_INSN_RETURN,
    TK_INSN_RLF,
    TK_INSN_RRF,
    TK_INSN_SLEEP,
    TK_INSN_SUBLW,
    TK_INSN_SUBWF,
    TK_INSN_SWAPF,
    TK_INSN_TRIS,
    TK_INSN_XORLW,
    TK_INSN_XORWF,

    // The enhanced mid-range core's own instructions. No keywords: the
    // tokenizer gives them as names, and a statement takes one of them as
    // its instruction only on that core and while no symbol or macro of
    // that spelling is defined (see Run::enhanced_mnemonic), so programs
    // of the other cores keep these words as labels and macro names.
    TK_INSN_ADDFSR,
    TK_INSN_ADDWFC,
    TK_INSN_ASRF,
    TK_INSN_BRA,
    TK_INSN_BRW,
    TK_INSN_CALLW,
    TK_INSN_LSLF,
    TK_INSN_LSRF,
    TK_INSN_MOVIW,
    TK_INSN_MOVLB,
    TK_INSN_MOVLP,
    TK_INSN_MOVWI,
    TK_INSN_RESET,
    TK_INSN_SUBWFB,
};

static_assert(TK_STRING == 33 && TK_KW_INCLUDE == 34 && TK_KW_ERROR == 57);
static_assert(TK_INSN_ADDLW == 58 && TK_INSN_XORWF == 94);

// Names, numbers and strings take at most this many characters into the
// token text; only a quoted number's closing quote may come after them.
constexpr std::size_t MAX_TOKEN_LENGTH = 255;

constexpr int KEYWORD_COUNT = TK_INSN_XORWF - TK_KW_INCLUDE + 1;
constexpr int MNEMONIC_COUNT = TK_INSN_XORWF - TK_INSN_ADDLW + 1;
// Rows of an instruction table: the keyword mnemonics and the enhanced
// core's own, in TokenKind order.
constexpr int INSTRUCTION_COUNT = TK_INSN_SUBWFB - TK_INSN_ADDLW + 1;
constexpr int ENHANCED_MNEMONIC_COUNT = TK_INSN_SUBWFB - TK_INSN_ADDFSR + 1;

// ORDER KEYWORDS: one name per kind from TK_KW_INCLUDE on, in lower case.
extern const char* const keyword_table[KEYWORD_COUNT];

// The keyword kind of an identifier, matched without regard to case, or
// TK_IDENT when the name is no keyword.
TokenKind lookup_keyword(const char* name, std::size_t length);

// Every keyword is at most eight letters long, so a name folded to lower
// case packs into one 64-bit key, its first character in the lowest byte.
constexpr std::size_t MAX_KEYWORD_LENGTH = 8;
// The keyword kind of such a key, or TK_IDENT.
TokenKind keyword_of_key(std::uint64_t key);

inline bool is_mnemonic(int kind) { return kind >= TK_INSN_ADDLW && kind <= TK_INSN_XORWF; }

// The enhanced core's own mnemonics, in lower case, from TK_INSN_ADDFSR on.
extern const char* const enhanced_mnemonic_table[ENHANCED_MNEMONIC_COUNT];

// The enhanced core's mnemonic a name spells (any letter case), or
// TK_IDENT.
TokenKind lookup_enhanced_mnemonic(std::string_view name);

// The name of an instruction row's mnemonic, in lower case.
const char* mnemonic_name(int kind);

// The current token. Written by input/tokenizer.cpp only.
struct TokenState {
    TokenKind token_kind = TK_EOL;
    // Identifiers, strings and numbers hold at most MAX_TOKEN_LENGTH characters;
    // a quoted number's closing quote and the final NUL may follow, hence the room.
    char token_text[MAX_TOKEN_LENGTH + 5] = {};
    std::size_t token_length = 0;  // characters in token_text (strings may hold NULs)
    std::uint32_t token_value = 0;
    std::int32_t token_column = 0;

    std::string_view token_view() const { return {token_text, token_length}; }
};

}  // namespace tarvek
