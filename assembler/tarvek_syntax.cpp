// tarvek's own syntax as a Syntax description; its statement loop is
// Run::assemble_file (assembler/statements.cpp).
#include "pass/run.h"
#include "pass/syntax.h"

namespace tarvek {

namespace {

// One string per level, operators separated by spaces; the comparisons, with their alternate
// spellings such as <> and =<, form a level apart from the additive and multiplicative ones.
constexpr OperatorLevel tarvek_levels[] = {
    {"== != <> < <= =< > >= =>"},
    {"+ - | ^ << >>"},
    {"* / % &"},
};

// The nullptr ends the list, since the Syntax receives only this pointer, with no count beside it.
constexpr const char* tarvek_directives[] = {
    "INCLUDE",  "EQU",   "SET",   "END",  "ORG",   "DS", "EDATA", "PICID", "DEVICE",  "CONFIG",  "OPT",   "LOCAL",
    "ENDLOCAL", "ERROR", "MACRO", "ENDM", "EXITM", "IF", "ELSE",  "ENDIF", "PAGESEL", "BANKSEL", nullptr,
};

// Wraps the member call in a free function so it fits the Syntax's function field.
void assemble_tarvek_file(Run& run, const std::string& name) { run.assemble_file(name); }

}  // namespace

// The level count is taken with std::size, so it stays right when tarvek_levels changes.
const Syntax tarvek_syntax = {
    SyntaxName::tarvek,
    "tarvek",
    "tarvek's syntax",
    10,
    "99 12d 0x1F $1F 1Fh 101b 0b101 17o B'1010' O'17' H'FF' D'99' 'A'",
    tarvek_levels,
    static_cast<int>(std::size(tarvek_levels)),
    -1,
    ';',
    false,
    tarvek_directives,
    assemble_tarvek_file,
};

}  // namespace tarvek
