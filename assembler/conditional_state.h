// The nesting of IF blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "input/source_place.h"

namespace tarvek {

// Written by assembler/conditionals.cpp, and by input/reader.cpp and
// assembler/statements.cpp (EXITM) when a file or expansion ends with IF
// levels open.
struct ConditionalState {
    std::int32_t if_depth = 0;           // IF levels whose assembled branch is running
    int cond_skipping = 0;               // above 0 while a false branch is skipped
    std::vector<SourcePlace> if_places;  // the IF that opened each running level, by depth - 1
};

}  // namespace tarvek
