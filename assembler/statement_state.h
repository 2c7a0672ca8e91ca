// The label field of the statement being assembled.
#pragma once

#include <string>

namespace tarvek {

struct Symbol;

// Written by assembler/statements.cpp; read by the directive handlers.
struct StatementState {
    std::string label_name;
    bool label_is_local = false;
    Symbol* label_symbol = nullptr;
    bool at_line_start = false;
};

}  // namespace tarvek
