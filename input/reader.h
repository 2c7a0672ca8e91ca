// The input stack: open source files and running macro expansions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/source_file.h"
#include "input/source_place.h"

namespace tarvek {

struct MacroLine;
class SourceFiles;
class SourceObserver;
struct Symbol;

constexpr int END_OF_INPUT = -1;

enum FrameKind : int { FRAME_FILE = 0, FRAME_MACRO = 1 };

// One open file or running macro expansion.
struct InputFrame {
    FrameKind kind = FRAME_FILE;
    // The nearest file frame: this one, or the one whose line called the
    // macro (kept so that the place of a message is found without a walk).
    InputFrame* file_frame = nullptr;
    // File frame.
    SourceFile stream;
    std::string name;           // as passed to open_source_file
    std::int32_t file_id = -1;  // index into source_file_names
    // Macro frame.
    const Symbol* macro = nullptr;
    const MacroLine* body_cursor = nullptr;  // next line to replay; null when used up
    std::vector<std::string> args;           // the call's arguments, as written
    std::int32_t expansion_number = 0;

    std::int32_t line_number = 0;     // lines delivered by this frame so far
    std::int32_t saved_if_depth = 0;  // if_depth when the frame was pushed
};

// Written by input/reader.cpp; by input/macros.cpp (the macro frames it
// builds, the lines it expands, the call's arguments it reads) and
// input/tokenizer.cpp (the reading position within the line);
// assembler/statements.cpp counts the INCLUDEs done; the caller that sets
// up the run gives the source files and the observer.
struct ReaderState {
    SourceFiles* files = nullptr;                     // where source files are opened; null: from disk
    SourceObserver* observer = nullptr;               // told where names are defined and used; null: no one
    std::vector<std::unique_ptr<InputFrame>> frames;  // the input stack, main file first
    InputFrame* input_top = nullptr;                  // the innermost frame, or null
    std::int64_t lines_read = 0;                      // lines delivered by all frames of the run
    std::int32_t includes_done = 0;                   // INCLUDE directives carried out in the run
    char line_buffer[256] = {};                       // the current line, NUL-terminated
    const char* line_cursor = nullptr;                // next unread character; null: fetch a new line
    int current_char = ' ';                           // 0..255 or END_OF_INPUT
    int file_depth = 0;                               // file frames on the stack
    int macro_depth = 0;                              // macro frames on the stack
    // Every file name opened in the run, once each, in the order first opened.
    std::vector<std::string> source_file_names;
    std::unordered_map<std::string, std::int32_t> source_file_ids;
    // Macro frames closed, kept for the next calls with their arguments'
    // room, so that a call allocates nothing in the common case.
    std::vector<std::unique_ptr<InputFrame>> spare_macro_frames;
};

}  // namespace tarvek
