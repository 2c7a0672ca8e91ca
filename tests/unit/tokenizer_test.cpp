// The tokenizer on real reader input: each source is opened from memory and
// scanned token by token through a Run, as the statement processor does.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/source_file.h"
#include "input/source_files.h"
#include "pass/run.h"
#include "test_support.h"

namespace tarvek {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::uint32_t UNTOUCHED = 0xDEADBEEF;  // token_value before the scan
constexpr int ANY = -100;                        // a column or character not checked

// One source text opened as the main file of a fresh run, from memory.
class Lexer {
public:
    explicit Lexer(const std::string& source, int skipping = 0) {
        files_.set("lex.asm", source);
        run.files = &files_;
        run.err_stream = open_memstream(&messages_, &length_);
        run.cond_skipping = skipping;
        run.token_value = UNTOUCHED;
        run.open_source_file("lex.asm");
    }
    ~Lexer() {
        std::fclose(run.err_stream);
        std::free(messages_);
    }

    void next() { run.next_token(); }
    std::string text() const { return std::string(run.token_text, run.token_length); }

    std::string messages() {
        std::fflush(run.err_stream);
        return std::string(messages_, length_);
    }

    // Scans to the end of the input, stepping over an invalid character as
    // a parser does (by abandoning the line); at most `limit` tokens.
    std::vector<TokenKind> kinds(int limit = 10000) {
        std::vector<TokenKind> all;
        for (int i = 0; i < limit; i++) {
            next();
            all.push_back(run.token_kind);
            if (run.token_kind == TK_EOF) break;
            if (run.token_kind == TK_INVALID) run.skip_rest_of_line();
        }
        return all;
    }

    Run run;

private:
    MemoryFiles files_;
    char* messages_ = nullptr;
    std::size_t length_ = 0;
};

// Every number notation, and the tokens that are easily mistaken for one.
TEST(Tokenizer, NotationsAndSpecialTokens) {
    struct Row {
        const char* source;
        TokenKind kind;
        const char* text;
        std::uint32_t value;  // UNTOUCHED: the kind leaves token_value alone
        const char* message;  // nullptr: no message
        int after;            // current_char after the token (ANY: not checked)
        TokenKind next_kind;  // the token after it
        int column = ANY;     // token_column (ANY: not checked)
    };
    // clang-format off
    const Row rows[] = {
        // Suffix against prefix: the order of the rules decides.
        {"0bh",        TK_NUMBER, "0bh",     11,   nullptr, '\n', TK_EOL},
        {"0b1h",       TK_NUMBER, "0b1h",    177,  nullptr, '\n', TK_EOL},
        {"0b101",      TK_NUMBER, "0b101",   5,    nullptr, '\n', TK_EOL},
        {"0B11",       TK_NUMBER, "0B11",    3,    nullptr, '\n', TK_EOL},
        {"0b",         TK_NUMBER, "0b",      0,    nullptr, '\n', TK_EOL},
        {"0b12",       TK_NUMBER, "0b12",    1,    "Invalid digit in a number", '\n', TK_EOL},
        {"0bd",        TK_NUMBER, "0bd",     0,    "Invalid digit in a number", '\n', TK_EOL},
        {"101b",       TK_NUMBER, "101b",    5,    nullptr, '\n', TK_EOL},
        {"1B",         TK_NUMBER, "1B",      1,    nullptr, '\n', TK_EOL},
        {"129b",       TK_NUMBER, "129b",    1,    "Invalid digit in a number", '\n', TK_EOL},
        {"12d",        TK_NUMBER, "12d",     12,   nullptr, '\n', TK_EOL},
        {"12D",        TK_NUMBER, "12D",     12,   nullptr, '\n', TK_EOL},
        {"1fd",        TK_NUMBER, "1fd",     1,    "Invalid digit in a number", '\n', TK_EOL},
        {"1Fh",        TK_NUMBER, "1Fh",     31,   nullptr, '\n', TK_EOL},
        {"0FFh",       TK_NUMBER, "0FFh",    255,  nullptr, '\n', TK_EOL},
        {"1aH",        TK_NUMBER, "1aH",     26,   nullptr, '\n', TK_EOL},
        {"17o",        TK_NUMBER, "17o",     15,   nullptr, '\n', TK_EOL},
        {"017O",       TK_NUMBER, "017O",    15,   nullptr, '\n', TK_EOL},
        {"017",        TK_NUMBER, "017",     17,   nullptr, '\n', TK_EOL},
        {"7",          TK_NUMBER, "7",       7,    nullptr, '\n', TK_EOL},
        {"1e3",        TK_NUMBER, "1e3",     1,    "Invalid digit in a number", '\n', TK_EOL},
        {"08o",        TK_NUMBER, "08o",     0,    "Invalid digit in a number", '\n', TK_EOL},
        {"1G",         TK_NUMBER, "1",       1,    nullptr, 'G',  TK_IDENT},
        {"4294967295", TK_NUMBER, "4294967295", 0xFFFFFFFF, nullptr, '\n', TK_EOL},
        {"4294967296", TK_NUMBER, "4294967296", 0xFFFFFFFF, nullptr, '\n', TK_EOL},
        {"123456789012345678901234567890", TK_NUMBER, "123456789012345678901234567890", 0xFFFFFFFF, nullptr, '\n', TK_EOL},
        {"1FFFFFFFFh", TK_NUMBER, "1FFFFFFFFh", 0xFFFFFFFF, nullptr, '\n', TK_EOL},
        // The 0x prefix.
        {"0x1f",       TK_NUMBER, "0x1f",    31,   nullptr, '\n', TK_EOL},
        {"0XAB",       TK_NUMBER, "0XAB",    171,  nullptr, '\n', TK_EOL},
        {"0x1G",       TK_NUMBER, "0x1",     1,    nullptr, 'G',  TK_IDENT},
        {"0x",         TK_NUMBER, "0x",      0,    nullptr, '\n', TK_EOL},
        {"0x1h",       TK_NUMBER, "0x1",     1,    nullptr, 'h',  TK_IDENT},
        {"0x123456789", TK_NUMBER, "0x123456789", 0xFFFFFFFF, nullptr, '\n', TK_EOL},
        // Dollar numbers.
        {"$1F",        TK_NUMBER, "1F",      31,   nullptr, '\n', TK_EOL},
        {"$ff+1",      TK_NUMBER, "ff",      255,  nullptr, '+',  TK_PLUS},
        {"$G",         TK_DOLLAR, "$",       UNTOUCHED, nullptr, 'G', TK_IDENT},
        {"$",          TK_DOLLAR, "$",       UNTOUCHED, nullptr, '\n', TK_EOL},
        // Quoted numbers.
        {"B'1010'",    TK_NUMBER, "B'1010'", 10,   nullptr, '\n', TK_EOL},
        {"b'11'",      TK_NUMBER, "b'11'",   3,    nullptr, '\n', TK_EOL},
        {"O'17'",      TK_NUMBER, "O'17'",   15,   nullptr, '\n', TK_EOL},
        {"H'FF'",      TK_NUMBER, "H'FF'",   255,  nullptr, '\n', TK_EOL},
        {"h'ff'",      TK_NUMBER, "h'ff'",   255,  nullptr, '\n', TK_EOL},
        {"D'99'",      TK_NUMBER, "D'99'",   99,   nullptr, '\n', TK_EOL},
        {"d'1A'",      TK_NUMBER, "d'1A'",   1,    "Invalid digit in a number", '\n', TK_EOL},
        {"B'102'",     TK_NUMBER, "B'102'",  2,    "Invalid digit in a number", '\n', TK_EOL},
        {"o'8'",       TK_NUMBER, "o'8'",    0,    "Invalid digit in a number", '\n', TK_EOL},
        {"H''",        TK_NUMBER, "H''",     0,    nullptr, '\n', TK_EOL},
        {"H'1G'",      TK_INVALID, "",       UNTOUCHED, "Invalid token", 'G', TK_IDENT},
        {"H'12",       TK_INVALID, "",       UNTOUCHED, "Invalid token", '\n', TK_EOL},
        {"H 'A'",      TK_IDENT,  "H",       UNTOUCHED, nullptr, ' ', TK_NUMBER, 0},
        {"FFh",        TK_IDENT,  "FFh",     UNTOUCHED, nullptr, '\n', TK_EOL, 0},
        {"Bx'1'",      TK_IDENT,  "Bx",      UNTOUCHED, nullptr, '\'', TK_NUMBER, 0},
        // Character constants.
        {"'A'",        TK_NUMBER, "A",       65,   nullptr, '\n', TK_EOL},
        {"'''",        TK_NUMBER, "'",       39,   nullptr, '\n', TK_EOL},
        {"';'",        TK_NUMBER, ";",       59,   nullptr, '\n', TK_EOL},
        {"' '",        TK_NUMBER, " ",       32,   nullptr, '\n', TK_EOL},
        {"'\"'",       TK_NUMBER, "\"",      34,   nullptr, '\n', TK_EOL},
        {"'\xE9'",     TK_NUMBER, "\xE9",    0xE9, nullptr, '\n', TK_EOL},
        {"'ab'",       TK_INVALID, "",       UNTOUCHED, "Invalid token", 'b', TK_INVALID},
        {"'A",         TK_INVALID, "",       UNTOUCHED, "Invalid token", ANY, TK_EOF},
        // Full stops, local identifiers, equals signs.
        {" .",         TK_PERIOD, ".",       UNTOUCHED, nullptr, '\n', TK_EOL, 1},
        {". x",        TK_PERIOD, ".",       UNTOUCHED, nullptr, ' ',  TK_IDENT, 0},
        {".,",         TK_PERIOD, ".",       UNTOUCHED, nullptr, ',',  TK_COMMA, 0},
        {"..",         TK_PERIOD, ".",       UNTOUCHED, nullptr, '.',  TK_PERIOD, 0},
        {".5",         TK_IDENT,  ".5",      UNTOUCHED, nullptr, '\n', TK_EOL, 0},
        {"\t.x",       TK_IDENT,  ".x",      UNTOUCHED, nullptr, '\n', TK_EOL, 1},
        {"._a.b",      TK_IDENT,  "._a.b",   UNTOUCHED, nullptr, '\n', TK_EOL, 0},
        {"=loop",      TK_LOCAL_IDENT, "loop", UNTOUCHED, nullptr, '\n', TK_EOL, 0},
        {"  =nop",     TK_LOCAL_IDENT, "nop", UNTOUCHED, nullptr, '\n', TK_EOL, 2},
        {"=_x",        TK_LOCAL_IDENT, "_x", UNTOUCHED, nullptr, '\n', TK_EOL, 0},
        {"a=b",        TK_IDENT,  "a",       UNTOUCHED, nullptr, '=',  TK_LOCAL_IDENT, 0},
        {"a = b",      TK_IDENT,  "a",       UNTOUCHED, nullptr, ' ',  TK_EQUAL, 0},
        {"= 1",        TK_EQUAL,  "=",       UNTOUCHED, nullptr, ' ',  TK_NUMBER},
        {"=1",         TK_EQUAL,  "=",       UNTOUCHED, nullptr, '1',  TK_NUMBER},
        {"==x",        TK_EQ,     "==",      UNTOUCHED, nullptr, 'x',  TK_IDENT},
        {"=<x",        TK_LE,     "=<",      UNTOUCHED, nullptr, 'x',  TK_IDENT},
        {"=>x",        TK_GE,     "=>",      UNTOUCHED, nullptr, 'x',  TK_IDENT},
        // Strays.
        {"!",          TK_INVALID, "",       UNTOUCHED, "Invalid token", '\n', TK_EOL},
        {"!=",         TK_NE,     "!=",      UNTOUCHED, nullptr, '\n', TK_EOL},
        {"#",          TK_INVALID, "",       UNTOUCHED, "Invalid token", '#', TK_INVALID},
        {"\x7F",       TK_INVALID, "",       UNTOUCHED, "Invalid token", 0x7F, TK_INVALID},
        {"\x80",       TK_INVALID, "",       UNTOUCHED, "Invalid token", 0x80, TK_INVALID},
        {"\xFF",       TK_INVALID, "",       UNTOUCHED, "Invalid token", 0xFF, TK_INVALID},
        {"\x01",       TK_INVALID, "",       UNTOUCHED, "Invalid token", 0x01, TK_INVALID},
        // Comments and line ends.
        {"; all of it",TK_EOL,    "\\n",     UNTOUCHED, nullptr, ' ',  TK_EOF},
        {"",           TK_EOF,    "",        UNTOUCHED, nullptr, END_OF_INPUT, TK_EOF},
        {" \t\v\f\r",  TK_EOL,    "\\n",     UNTOUCHED, nullptr, ' ',  TK_EOF},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("source: ") + row.source);
        // Each source is one line; "'A" and the empty source end the input.
        std::string source = row.source;
        if (!source.empty() && source != "'A") source += "\n";
        Lexer lexer(source);
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, row.kind);
        EXPECT_EQ(lexer.text(), row.text);
        EXPECT_EQ(lexer.run.token_value, row.value);
        if (row.after != ANY) {
            EXPECT_EQ(lexer.run.current_char, row.after);
        }
        if (row.column != ANY) {
            EXPECT_EQ(lexer.run.token_column, row.column);
        }
        std::string messages = lexer.messages();
        if (row.message) {
            EXPECT_NE(messages.find(std::string("Error: ") + row.message + "\n"), std::string::npos) << messages;
            EXPECT_EQ(lexer.run.error_count, 1);
        } else {
            EXPECT_EQ(messages, "");
        }
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, row.next_kind);
    }
}

TEST(Tokenizer, OperatorsTakeTheLongestForm) {
    Lexer lexer(": $ , ( ) [ ] = == != <> < <= > >= + - * / % & | ^ ~ << >> \\ =< => <<< >>=\n");
    const TokenKind expected[] = {TK_COLON, TK_DOLLAR, TK_COMMA, TK_LPAREN, TK_RPAREN, TK_LBRACKET,  TK_RBRACKET,
                                  TK_EQUAL, TK_EQ,     TK_NE,    TK_NE,     TK_LT,     TK_LE,        TK_GT,
                                  TK_GE,    TK_PLUS,   TK_MINUS, TK_STAR,   TK_SLASH,  TK_PERCENT,   TK_AMPERSAND,
                                  TK_BAR,   TK_CARET,  TK_TILDE, TK_SHL,    TK_SHR,    TK_BACKSLASH, TK_LE,
                                  TK_GE,    TK_SHL,    TK_LT,    TK_SHR,    TK_EQUAL,  TK_EOL,       TK_EOF};
    const char* texts[] = {":",  "$",  ",",  "(",  ")",  "[",  "]", "=",  "==", "!=",  "<>", "<",
                           "<=", ">",  ">=", "+",  "-",  "*",  "/", "%",  "&",  "|",   "^",  "~",
                           "<<", ">>", "\\", "=<", "=>", "<<", "<", ">>", "=",  "\\n", ""};
    for (std::size_t i = 0; i < std::size(expected); i++) {
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, expected[i]) << "token " << i;
        EXPECT_EQ(lexer.text(), texts[i]) << "token " << i;
    }
    EXPECT_EQ(lexer.messages(), "");
}

// A line longer than a chunk runs on into the next chunk without a break,
// so a two-character operator or a local name may straddle the boundary.
TEST(Tokenizer, TokensStraddleChunks) {
    struct Row {
        const char* text;  // its first character ends the first chunk
        TokenKind kind;
        const char* token;
    };
    const Row rows[] = {
        {"<<", TK_SHL, "<<"},
        {"<>", TK_NE, "<>"},
        {">=", TK_GE, ">="},
        {"!=", TK_NE, "!="},
        {"==", TK_EQ, "=="},
        {"=<", TK_LE, "=<"},
        {"=loop", TK_LOCAL_IDENT, "loop"},
        {"< 1", TK_LT, "<"},
        {"name", TK_IDENT, "name"},
        {"0x1F", TK_NUMBER, "0x1F"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Lexer lexer(std::string(253, ' ') + row.text + "\n");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, row.kind);
        EXPECT_EQ(lexer.text(), row.token);
        EXPECT_EQ(lexer.run.input_top->line_number, 2);
        EXPECT_EQ(lexer.messages(), "");
    }
}

// Tokens are read in place from the reader's 256-byte buffer, a word or a
// block of bytes at a time; near the buffer's end fewer bytes are left
// than such a read takes. Every token there reads as anywhere else.
TEST(Tokenizer, TokensAtTheEndOfTheBuffer) {
    struct Row {
        const char* text;
        TokenKind kind;
        const char* token;
    };
    const Row rows[] = {
        {"NoP", TK_INSN_NOP, "NoP"},       {"decfsz", TK_INSN_DECFSZ, "decfsz"},
        {"nopx", TK_IDENT, "nopx"},        {"0x1F", TK_NUMBER, "0x1F"},
        {"42", TK_NUMBER, "42"},           {"<=", TK_LE, "<="},
        {"=loop", TK_LOCAL_IDENT, "loop"}, {".", TK_PERIOD, "."},
    };
    for (const Row& row : rows) {
        std::size_t length = std::strlen(row.text);
        // The line, its line feed included, fills the chunk of 254 bytes at most.
        for (std::size_t column = 230; column + length + 1 <= 254; column++) {
            SCOPED_TRACE(std::string(row.text) + " at " + std::to_string(column));
            Lexer lexer(std::string(column, ' ') + row.text + "\n");
            lexer.next();
            EXPECT_EQ(lexer.run.token_kind, row.kind);
            EXPECT_EQ(lexer.text(), row.token);
            if (row.kind == TK_NUMBER) {
                EXPECT_EQ(lexer.run.token_value, row.text[1] == 'x' ? 0x1Fu : 42u);
            }
            if (row.kind == TK_INSN_NOP || row.kind == TK_IDENT || row.kind == TK_LOCAL_IDENT) {
                EXPECT_EQ(lexer.run.token_column, static_cast<int>(column));
            }
            lexer.next();
            EXPECT_EQ(lexer.run.token_kind, TK_EOL);
            lexer.next();
            EXPECT_EQ(lexer.run.token_kind, TK_EOF);
            EXPECT_EQ(lexer.messages(), "");
        }
    }
}

TEST(Tokenizer, KeywordsInAnyCaseKeepTheirSpelling) {
    // The language's keyword list in its fixed order; the kind is 34 plus the position.
    const char* names[] = {"include", "macro",  "endm",   "exitm",  "if",       "else",   "endif",  "equ",     "set",
                           "end",     "org",    "ds",     "edata",  "config",   "picid",  "device", "defined", "streq",
                           "isstr",   "chrval", "opt",    "local",  "endlocal", "error",  "addlw",  "addwf",   "andlw",
                           "andwf",   "bcf",    "bsf",    "btfsc",  "btfss",    "call",   "clrf",   "clrw",    "clrwdt",
                           "comf",    "decf",   "decfsz", "goto",   "incf",     "incfsz", "iorlw",  "iorwf",   "movlw",
                           "movf",    "movwf",  "nop",    "option", "retfie",   "retlw",  "return", "rlf",     "rrf",
                           "sleep",   "sublw",  "subwf",  "swapf",  "tris",     "xorlw",  "xorwf"};
    ASSERT_EQ(std::size(names), 61u);
    std::string source;
    std::vector<std::string> spellings;
    for (const char* name : names) {
        std::string lower = name, upper = name, mixed = name;
        for (std::size_t i = 0; i < upper.size(); i++) {
            upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
            if (i % 2 == 0) mixed[i] = upper[i];
        }
        for (const std::string& s : {lower, upper, mixed}) {
            source += s + " ";
            spellings.push_back(s);
        }
    }
    Lexer lexer(source + "\n");
    for (std::size_t i = 0; i < spellings.size(); i++) {
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, 34 + static_cast<int>(i / 3)) << spellings[i];
        EXPECT_EQ(lexer.text(), spellings[i]);
    }

    // Near misses are plain identifiers.
    Lexer misses("nopx no _nop nop1 n.op includes endlocall movlw_ x nOp\n");
    for (const char* text : {"nopx", "no", "_nop", "nop1", "n.op", "includes", "endlocall", "movlw_", "x"}) {
        misses.next();
        EXPECT_EQ(misses.run.token_kind, TK_IDENT) << text;
        EXPECT_EQ(misses.text(), text);
    }
    misses.next();
    EXPECT_EQ(misses.run.token_kind, TK_INSN_NOP);
}

// Names are cut at 255 characters; the rest starts the next token. The
// 300-character line also crosses the reader's 254-character chunks.
TEST(Tokenizer, LongNamesAreCutAt255) {
    std::string first(255, 'x');
    std::string rest = "Y" + std::string(44, 'z');
    for (const char* prefix : {"", "="}) {
        SCOPED_TRACE(prefix);
        Lexer lexer(prefix + first + rest + " nop\n");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, *prefix ? TK_LOCAL_IDENT : TK_IDENT);
        EXPECT_EQ(lexer.text(), first);
        EXPECT_EQ(lexer.run.token_column, 0);
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_IDENT);
        EXPECT_EQ(lexer.text(), rest);
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_INSN_NOP);
        // The column counts from the start of the chunk now in the buffer.
        EXPECT_EQ(lexer.run.token_column, static_cast<int>(std::string(prefix).size() + 300 + 1 - 254));
        EXPECT_EQ(lexer.messages(), "");
    }
}

TEST(Tokenizer, StringsRunAcrossLinesAndKeepSemicolons) {
    Lexer lexer("\"a;b\" ; comment\n\"one\ntwo\" \"\" \"x\ry\"\r\n\"p\r\nq\"\n");
    const char* texts[] = {"a;b", nullptr, "one\ntwo", "", "x\ry", nullptr, "p\nq", nullptr};
    for (const char* text : texts) {
        lexer.next();
        if (!text) {
            EXPECT_EQ(lexer.run.token_kind, TK_EOL);
            continue;
        }
        EXPECT_EQ(lexer.run.token_kind, TK_STRING);
        EXPECT_EQ(lexer.text(), text);
    }
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_EOF);
    EXPECT_EQ(lexer.messages(), "");
}

TEST(Tokenizer, StringNotTerminated) {
    {
        SCOPED_TRACE("end of input");
        Lexer lexer(" \"abc\ndef");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_STRING);
        EXPECT_EQ(lexer.text(), "abc\ndef");
        EXPECT_EQ(lexer.run.error_count, 1);
        EXPECT_NE(lexer.messages().find("Error: String not terminated\n"), std::string::npos);
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_EOF);
    }
    {
        SCOPED_TRACE("255 characters and a closing quote");
        std::string body(255, 's');
        Lexer lexer("\"" + body + "\" nop\n");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_STRING);
        EXPECT_EQ(lexer.text(), body);
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_INSN_NOP);
        EXPECT_EQ(lexer.messages(), "");
    }
    {
        SCOPED_TRACE("256 characters");
        std::string body(255, 's');
        Lexer lexer("\"" + body + "Zrest\"\n");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_STRING);
        EXPECT_EQ(lexer.text(), body);
        EXPECT_EQ(lexer.run.error_count, 1);
        EXPECT_NE(lexer.messages().find("Error: String not terminated\n"), std::string::npos);
        lexer.next();  // the 256th character is lost
        EXPECT_EQ(lexer.run.token_kind, TK_IDENT);
        EXPECT_EQ(lexer.text(), "rest");
    }
}

// A quoted number of 253 digits with its letter and quotes is 256
// characters long; it is accepted and converted.
TEST(Tokenizer, QuotedNumberOf253Digits) {
    {
        std::string digits = std::string(252, '0') + "F";
        Lexer lexer("H'" + digits + "' nop\n");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_NUMBER);
        EXPECT_EQ(lexer.run.token_value, 15u);
        EXPECT_EQ(lexer.run.token_length, 256u);
        EXPECT_EQ(lexer.text(), "H'" + digits + "'");
        EXPECT_EQ(lexer.run.token_text[256], '\0');
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_INSN_NOP);
        EXPECT_EQ(lexer.messages(), "");
    }
    {
        Lexer lexer("b'" + std::string(253, '1') + "'\n");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_NUMBER);
        EXPECT_EQ(lexer.run.token_value, 0xFFFFFFFFu);
    }
    {
        // One digit more does not fit: the quote is not where it must be.
        Lexer lexer("H'" + std::string(254, '1') + "'\n");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_INVALID);
        EXPECT_EQ(lexer.run.current_char, '1');
        EXPECT_NE(lexer.messages().find("Error: Invalid token\n"), std::string::npos);
    }
}

// Numbers and dollar numbers are cut at their text limit; the rest of the
// digits start the next token.
TEST(Tokenizer, LongNumbersAreCut) {
    struct Row {
        std::string source;
        std::size_t length;
        TokenKind next;
    };
    const Row rows[] = {
        {std::string(300, '1'), 254, TK_NUMBER},
        {std::string(254, '1') + "h", 255, TK_EOL},
        {"0x" + std::string(300, 'f'), 255, TK_IDENT},
        {"$" + std::string(300, 'f'), 255, TK_IDENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        Lexer lexer(row.source + "\n");
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_NUMBER);
        EXPECT_EQ(lexer.run.token_length, row.length);
        EXPECT_EQ(lexer.run.token_value, 0xFFFFFFFFu);
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, row.next);
    }
}

TEST(Tokenizer, CarriageReturns) {
    // CR LF reads as LF; the buffer never holds the CR.
    Lexer lexer("nop\r\n\r\nlabel\rgoto\r\n");
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_INSN_NOP);
    EXPECT_STREQ(lexer.run.line_buffer, "nop\n");
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_EOL);
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_EOL);
    EXPECT_STREQ(lexer.run.line_buffer, "\n");
    lexer.next();  // a lone CR outside a string is white space
    EXPECT_EQ(lexer.run.token_kind, TK_IDENT);
    EXPECT_EQ(lexer.run.token_column, 0);
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_INSN_GOTO);
    EXPECT_EQ(lexer.run.token_column, 6);
    EXPECT_STREQ(lexer.run.line_buffer, "label\rgoto\n");
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_EOL);
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_EOF);
    EXPECT_EQ(lexer.run.input_top->line_number, 3);
}

// While a branch is skipped the tokenizer yields the same tokens but reports
// nothing.
TEST(Tokenizer, SilentWhileSkipping) {
    const std::string source = "1e3 !\n'ab'\n#\nB'102' 08o H'1G'\n\"open";
    Lexer loud(source);
    Lexer quiet(source, 1);
    std::vector<TokenKind> loud_kinds = loud.kinds();
    EXPECT_EQ(quiet.kinds(), loud_kinds);
    EXPECT_EQ(loud.run.error_count, 8);
    EXPECT_EQ(quiet.run.error_count, 0);
    EXPECT_EQ(quiet.messages(), "");
}

TEST(Tokenizer, EndOfInputRepeats) {
    Lexer lexer("nop");
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_INSN_NOP);
    for (int i = 0; i < 3; i++) {
        lexer.next();
        EXPECT_EQ(lexer.run.token_kind, TK_EOF);
        EXPECT_EQ(lexer.run.current_char, END_OF_INPUT);
    }
}

// The file is read in chunks of at most 254 characters, each ending after a
// line feed when one comes first; CR LF reads as LF, a lone CR stays. The
// stream is read in large blocks, so the text puts CR LF pairs across a
// block boundary and lines of every length around the chunk size.
TEST(Reader, ChunksOfAFile) {
    std::string text = std::string(16383, 'a') + "\r\n" + std::string(16382, 'b') + "\r\r\n";
    std::uint32_t seed = 7;
    for (int i = 0; i < 600; i++) {
        seed = seed * 1103515245u + 12345u;
        text += std::string((seed >> 16) % 600, static_cast<char>('c' + i % 20));
        const char* ends[] = {"\n", "\r\n", "\r", "\rx\n", "\n\n", "\r\n\r\n"};
        text += ends[(seed >> 8) % 6];
    }
    text += "tail\r";
    std::string expected_text;  // CR LF as LF
    for (std::size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) expected_text += text[i];

    fs::path path = fs::temp_directory_path() / ("tarvek-chunks-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << text;
    SourceFile file;
    ASSERT_TRUE(file.open(path.string().c_str()));
    std::size_t at = 0;
    char chunk[256];
    for (;;) {
        std::size_t n = file.read_chunk(chunk, 254);
        if (n == 0) break;
        std::size_t line_feed = expected_text.find('\n', at);
        std::size_t want =
            std::min<std::size_t>(254, (line_feed == std::string::npos ? expected_text.size() : line_feed + 1) - at);
        ASSERT_EQ(std::string(chunk, n), expected_text.substr(at, want)) << "at " << at;
        at += n;
    }
    EXPECT_EQ(at, expected_text.size());
    EXPECT_EQ(file.read_chunk(chunk, 254), 0u);
    file.close();
    fs::remove(path);
}

TEST(Reader, MissingMainFileIsFatal) {
    tarvek::Run run;
    run.err_stream = std::tmpfile();
    EXPECT_THROW(run.open_source_file("/nonexistent/tarvek/x.asm"), FatalError);
    std::fflush(run.err_stream);
    std::rewind(run.err_stream);
    char buffer[200] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, run.err_stream);
    EXPECT_EQ(std::string(buffer, n), "Fatal error: Can't open '/nonexistent/tarvek/x.asm'\n");
    EXPECT_EQ(run.input_top, nullptr);
    std::fclose(run.err_stream);
}

// Physical lines longer than 254 characters arrive in chunks, each counted
// as a line, with no end of line between them.
TEST(Reader, LongLinesArriveInChunks) {
    std::string line = std::string(250, ' ') + "movlw" + std::string(100, ' ') + "nop\n";
    Lexer lexer(line + "x\n");
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_INSN_MOVLW);  // across the chunk boundary
    EXPECT_EQ(lexer.run.token_column, 250);
    EXPECT_EQ(lexer.run.input_top->line_number, 2);
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_INSN_NOP);
    EXPECT_EQ(lexer.run.token_column, 250 + 5 + 100 - 254);
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_EOL);
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_IDENT);
    EXPECT_EQ(lexer.run.input_top->line_number, 3);
    EXPECT_EQ(std::string(lexer.run.line_buffer), "x\n");
}

// Bytes that belong to no token, NUL bytes and endless lines: the scan ends
// with tokens and messages, never a crash.
TEST(Reader, HostileBytes) {
    std::vector<std::string> sources;
    std::string every;
    for (int c = 0; c < 256; c++) every += static_cast<char>(c);
    sources.push_back(every);
    sources.push_back(every + every + "\n" + every);
    sources.push_back("nop\0\0nop\n\0\n"s);
    sources.push_back(std::string(5000, '\0'));
    sources.push_back(std::string(10000, 'q'));
    sources.push_back("\"" + std::string(10000, '\xC3'));
    sources.push_back(std::string(3000, '\'') + "\n");
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20; i++) {
        std::string noise;
        for (int j = 0; j < 2000; j++) {
            seed = seed * 1103515245u + 12345u;
            noise += static_cast<char>(seed >> 24);
        }
        sources.push_back(noise);
    }
    for (const std::string& source : sources) {
        Lexer lexer(source);
        try {
            std::vector<TokenKind> kinds = lexer.kinds(100000);
            ASSERT_EQ(kinds.back(), TK_EOF);
        } catch (const FatalError&) {
            EXPECT_EQ(lexer.run.error_count, MAX_ERRORS);  // the error limit ends the run
        }
    }
}

// The same bytes through the whole assembler, as the main file and as an
// include, with a listing: a finished run or a clean fatal error.
TEST(Reader, HostileSourcesAssemble) {
    std::string every;
    for (int c = 0; c < 256; c++) every += static_cast<char>(c);
    std::string noise;
    std::uint32_t seed = 99;
    for (int j = 0; j < 6000; j++) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    const std::string sources[] = {
        every,
        " org 0\n movlw 1\0junk\n nop\0\n\0\0\0\n movlw 'a'\n"s,
        " org 0\n movlw \"\xE9\xFF\"\n label\x80 nop\n \x01\n m macro\n \xFE \\1\n endm\n m \xFF\n",
        " org 0\n" + std::string(20000, 'n') + "\n nop\n",
        " org 0\n movlw " + std::string(3000, '9') + "\n",
        " org 0\n error \"" + std::string(600, 'e') + "\n",
        noise,
    };
    for (const std::string& source : sources) {
        for (bool as_include : {false, true}) {
            test::Assembly result =
                as_include ? test::assemble_text(" include \"x.inc\"\n", {"-pic16f84", "-l"}, {{"x.inc", source}})
                           : test::assemble_text(source, {"-pic16f84", "-l"});
            EXPECT_TRUE(result.status == 0 || result.status == 1);
            EXPECT_NE(result.messages, "");
        }
    }
}

// Every finished include gives back its file: far more includes in a row
// than a process may hold open at once all succeed.
TEST(Reader, IncludesInARowCloseTheirFiles) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::string source = " org 0\n";
    for (int i = 0; i < 3000; i++) source += " include \"one.inc\"\n";
    test::Assembly result = test::assemble_text(source, {"-pic16c66"}, {{"one.inc", " nop\n"}});
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.messages, "");
    EXPECT_EQ(test::hex_words(result.hex).size(), 3000u);
}

// A NUL byte ends what the buffer shows of a line: the rest of that physical
// line is never read and the scan runs on into the next line.
TEST(Reader, NulEndsTheVisibleLine) {
    Lexer lexer("ab\0cd\nxy\n\0zz\nend\n"s);
    lexer.next();
    EXPECT_EQ(lexer.text(), "abxy");
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_EOL);
    lexer.next();  // a line that starts with NUL is an end of line
    EXPECT_EQ(lexer.run.token_kind, TK_EOL);
    EXPECT_EQ(lexer.run.input_top->line_number, 3);
    lexer.next();
    EXPECT_EQ(lexer.run.token_kind, TK_KW_END);
    EXPECT_EQ(lexer.run.input_top->line_number, 4);
}

}  // namespace
}  // namespace tarvek
