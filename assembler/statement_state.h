// The label field of the statement being assembled.
#pragma once

#include <cstdint>
#include <string>

namespace tarvek {

struct Symbol;

// Written by assembler/statements.cpp; read by the directive handlers.
struct StatementState {
    std::string label_name;
    bool label_is_local = false;
    Symbol* label_symbol = nullptr;
    bool at_line_start = false;
    std::int32_t label_column = 0;  // of the label's first character (a local label's "=")
};

}  // namespace tarvek
