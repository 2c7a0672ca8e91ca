// Stored macro bodies and the count of macro calls.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tarvek {

struct MacroLine {
    MacroLine* link = nullptr;  // the next line of the same body
    std::string text;           // the line as read, label, comment and line feed included
};

// Written by input/macros.cpp.
struct MacroState {
    std::int32_t macro_call_counter = 1;
    std::deque<MacroLine> macro_lines;     // every stored body line of the run
    std::vector<MacroLine*> macro_bodies;  // first line of each macro, by the macro symbol's value
};

}  // namespace tarvek
