// The dialect of Microchip's historic assembler as a Syntax description,
// and its directive words.
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "microchip/dialect.h"
#include "microchip/words.h"
#include "pass/run.h"
#include "pass/syntax.h"

namespace tarvek {

namespace microchip {

// The list ends with nullptr, which is what the loop in is_statement_word stops on. The words are
// upper case and are matched exactly, so a word in lower or mixed case is not found here.
const char* const directive_words[] = {
    "#DEFINE",    "#UNDEFINE", "#INCLUDE", "INCLUDE",  "#IF",       "#IFDEF",   "#IFNDEF",  "#ELSE",   "#ENDIF",
    "IF",         "IFDEF",     "IFNDEF",   "ELSE",     "ENDIF",     "WHILE",    "ENDW",     "EQU",     "SET",
    "CONSTANT",   "VARIABLE",  "CBLOCK",   "ENDC",     "MACRO",     "LOCAL",    "EXITM",    "ENDM",    "ORG",
    "END",        "__CONFIG",  "CONFIG",   "__IDLOCS", "__MAXRAM",  "__BADRAM", "DT",       "DW",      "DA",
    "DATA",       "DB",        "DE",       "FILL",     "RES",       "BANKSEL",  "BANKISEL", "PAGESEL", "PAGESELW",
    "ERRORLEVEL", "MESSG",     "ERROR",    "TITLE",    "SUBTITLE",  "STITLE",   "LIST",     "NOLIST",  "EXPAND",
    "NOEXPAND",   "SPACE",     "PAGE",     "EJECT",    "PROCESSOR", "RADIX",    nullptr,
};

bool is_statement_word(const std::string& word, bool enhanced) {
    // The set is built once, on the first call. Its string_views point at string literals, which
    // last for the whole program, so the views stay valid.
    static const std::unordered_set<std::string_view> directives = [] {
        std::unordered_set<std::string_view> set;
        for (const char* const* d = directive_words; *d; d++) set.insert(*d);
        return set;
    }();
    // A directive is looked up first; any other word counts only if is_instruction_word accepts it
    // for the given core.
    return directives.count(word) > 0 || is_instruction_word(word, enhanced);
}

}  // namespace microchip

namespace {

// Operators that share a string, separated by spaces, share a level. The levels run from || up to
// * / %, the same relative order as in C.
constexpr OperatorLevel microchip_levels[] = {
    {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"== !="}, {"< <= > >="}, {"<< >>"}, {"+ -"}, {"* / %"},
};

// Declared ahead of microchip_syntax so that the table can name it; the definition comes after the
// table.
void assemble_microchip_file(Run& run, const std::string& name);

}  // namespace

// The fields are positional, so their order must match Syntax. The level count comes from
// std::size, so it follows microchip_levels when a level is added.
const Syntax microchip_syntax = {
    SyntaxName::microchip,
    "microchip",
    "the Microchip dialect",
    16,
    "1F 0x1F 1Fh H'1F' D'10' .10 B'0101' O'17' A'c' 'c'",
    microchip_levels,
    static_cast<int>(std::size(microchip_levels)),
    1,
    ';',
    true,
    microchip::directive_words,
    assemble_microchip_file,
};

namespace {

// Each file gets a fresh Dialect, started with the radix read from microchip_syntax, so a change
// to that table entry changes the starting radix of every file.
void assemble_microchip_file(Run& run, const std::string& name) {
    microchip::Dialect(run, microchip_syntax.default_radix).assemble(name);
}

}  // namespace

}  // namespace tarvek
