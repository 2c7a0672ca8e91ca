// The label field of the statement being assembled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/source_place.h"

namespace tarvek {

struct Symbol;

// An indented word alone on its line, one edit from a statement word: a
// label when something refers to it, else a misspelt instruction. Decided
// at the end of the pass.
struct LoneWord {
    Symbol* symbol;
    SourcePlace place;
    std::string line;         // the line as read, for the message's context
    std::int32_t column = 0;  // of the word in the line
    std::string suggestion;   // the statement words it is near
};

// Written by assembler/statements.cpp; read by the directive handlers.
struct StatementState {
    std::string label_name;
    bool label_is_local = false;
    Symbol* label_symbol = nullptr;
    bool at_line_start = false;
    std::int32_t label_column = 0;     // of the label's first character (a local label's "=")
    std::vector<LoneWord> lone_words;  // in source order
};

}  // namespace tarvek
