// A place in the source: a line of a file, and the macro expansion the line
// came from when it was made by one. Small and free of allocations, so that
// forward references and open blocks can remember where they began.
#pragma once

#include <cstdint>

namespace tarvek {

struct Symbol;

struct SourcePlace {
    std::int32_t file = -1;         // index into the run's source file names; -1: no place
    std::int32_t line = 0;          // line of that file (of the outermost macro call in it)
    const Symbol* macro = nullptr;  // innermost macro being expanded, if any
    std::int32_t macro_line = 0;    // body line of that expansion

    bool known() const { return file >= 0; }
};

}  // namespace tarvek
