// The input stack: open source files and running macro expansions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/source_file.h"

namespace tarvek {

struct MacroLine;
struct Symbol;

constexpr int END_OF_INPUT = -1;

enum FrameKind : int { FRAME_FILE = 0, FRAME_MACRO = 1 };

// One open file or running macro expansion.
struct InputFrame {
    InputFrame* link = nullptr;       // the frame below; null for the main file
    FrameKind kind = FRAME_FILE;
    // File frame.
    SourceFile stream;
    std::string name;                 // as passed to open_source_file
    // Macro frame.
    const Symbol* macro = nullptr;
    const MacroLine* body_cursor = nullptr;  // next line to replay; null when used up
    std::vector<std::string> args;    // the call's arguments, as written
    std::int32_t expansion_number = 0;

    std::int32_t line_number = 0;     // lines delivered by this frame so far
    std::int32_t saved_if_depth = 0;  // if_depth when the frame was pushed
};

struct ReaderState {
    InputFrame* input_top = nullptr;
    std::int64_t lines_read = 0;      // lines delivered by all frames of the run
    std::int32_t includes_done = 0;   // INCLUDE directives carried out in the run
    char line_buffer[256] = {};       // the current line, NUL-terminated
    const char* line_cursor = nullptr;  // next unread character; null: fetch a new line
    int current_char = ' ';           // 0..255 or END_OF_INPUT
    int file_depth = 0;               // file frames on the stack
    int macro_depth = 0;              // macro frames on the stack
};

// Nesting bounds. Neither is reached by real programs; they turn a file that
// includes itself, or a macro that calls itself without end, into a message
// instead of exhausting descriptors or memory.
constexpr int MAX_FILE_DEPTH = 200;
constexpr int MAX_MACRO_DEPTH = 1000;
// Macro calls in one run. A call whose name is completed only when its own
// expansion has ended (a body line cut short by a NUL byte or an overflow)
// can call again and again at the end of the input without nesting; this
// bound ends that, and any other runaway expansion, with a message.
constexpr std::int32_t MAX_MACRO_CALLS = 1000000;

}  // namespace tarvek
