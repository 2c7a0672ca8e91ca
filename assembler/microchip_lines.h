// The lines that give away a source written in Microchip's dialect rather
// than in tarvek's own syntax: what the hint after an error looks for, and
// the language server's guess at a document's syntax.
#pragma once

#include <string_view>

namespace tarvek {

// Whether `line` (one source line, comment and line feed included) is a
// statement only the dialect has: `LIST P=...`, `#include`, `#define`,
// `__CONFIG`, `CBLOCK`, `PROCESSOR`, `RADIX`, `ERRORLEVEL` and their kin,
// as the statement word of the line (after a label in column 0 or not).
bool is_microchip_line(std::string_view line);

// The note that follows the first error on such a line in a run of
// tarvek's syntax.
inline constexpr const char* MICROCHIP_SYNTAX_HINT =
    "this line is written in Microchip's assembler dialect: try --syntax=microchip";

}  // namespace tarvek
