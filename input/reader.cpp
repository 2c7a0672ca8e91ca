// The source reader: one line at a time from the innermost open file or
// macro expansion, one character at a time to the tokenizer.
#include "driver/run.h"
#include "input/source_files.h"

namespace tarvek {

namespace {

// Lines in one run, from files and macro expansions together. Every count
// that grows with the lines read (a file's line number, IF and LOCAL
// nesting, listing entries) therefore stays within a 32-bit number; an
// input that never ends (a pipe that keeps writing) stops here.
constexpr std::int64_t MAX_LINES = INT32_MAX;

std::int32_t intern_file_name(ReaderState& reader, const std::string& name) {
    auto [entry, added] =
        reader.source_file_ids.try_emplace(name, static_cast<std::int32_t>(reader.source_file_names.size()));
    if (added) reader.source_file_names.push_back(name);
    return entry->second;
}

void push_frame(Run& run, std::unique_ptr<InputFrame> frame) {
    run.input_top = frame.get();
    run.frames.push_back(std::move(frame));
    run.line_cursor = nullptr;
    run.current_char = ' ';
}

}  // namespace

// Refills line_buffer from the top frame, closing exhausted frames on the
// way. The main file's frame is never closed here: at its end the reader
// answers END_OF_INPUT, again and again.
void Run::fetch_line() {
    InputFrame* frame;
    for (;;) {
        frame = input_top;
        if (!frame) {
            current_char = END_OF_INPUT;
            return;
        }
        if (frame->kind == FRAME_MACRO) {
            if (frame->body_cursor) {
                build_macro_line(*frame);
                frame->body_cursor = frame->body_cursor->link;
                break;
            }
            close_input_frame();
            continue;
        }
        std::size_t n = frame->stream.read_chunk(line_buffer, sizeof line_buffer - 2);
        if (n > 0) {
            line_buffer[n] = '\0';
            break;
        }
        if (frames.size() == 1) {
            line_cursor = nullptr;
            current_char = END_OF_INPUT;
            return;
        }
        close_input_frame();
    }
    if (lines_read == MAX_LINES) {
        // The message shows the line that is one too many, under its own
        // number unless that number would not fit either.
        if (frame->line_number < INT32_MAX) frame->line_number++;
        fatal("Too many source lines (max. %d)", INT32_MAX);
    }
    lines_read++;
    frame->line_number++;
    line_cursor = line_buffer;
    current_char = static_cast<unsigned char>(*line_cursor);
    // A line that is empty from the start (a macro line that substituted to
    // nothing) leaves the cursor on its NUL, so nothing past it is ever read.
    if (current_char != '\0') line_cursor++;
}

void Run::close_input_frame() {
    InputFrame* frame = input_top;
    if (!frame) return;
    if (if_depth != frame->saved_if_depth) {
        OriginScope origin(*this, if_depth > frame->saved_if_depth ? innermost_if_place() : SourcePlace{});
        if_depth = frame->saved_if_depth;
        error(0, "conditional assembly not terminated by ENDIF");
    }
    if (frame->kind == FRAME_FILE) file_depth--;
    else macro_depth--;
    frames.pop_back();
    input_top = frames.empty() ? nullptr : frames.back().get();
}

void Run::open_source_file(const std::string& name) {
    auto frame = std::make_unique<InputFrame>();
    frame->kind = FRAME_FILE;
    frame->name = name;
    frame->saved_if_depth = if_depth;
    bool opened = file_depth < limits.max_file_depth &&
                  (files ? files->open(name, frame->stream) : frame->stream.open(name.c_str()));
    if (!opened) {
        if (!input_top) fatal("Can't open '%s'", name.c_str());
        error(0, "Can't open include file '%s'", name.c_str());
        skip_rest_of_line();
        return;
    }
    frame->file_frame = frame.get();
    frame->file_id = intern_file_name(*this, name);
    file_depth++;
    push_frame(*this, std::move(frame));
}

// The frame's macro and arguments are set; it expands inside the line
// being read.
void Run::push_macro_frame(std::unique_ptr<InputFrame> frame) {
    frame->file_frame = input_top->file_frame;
    macro_depth++;
    push_frame(*this, std::move(frame));
}

// The line being read: the nearest file's line and, inside a macro
// expansion, the innermost macro's.
SourcePlace Run::current_place() const {
    SourcePlace place;
    if (!input_top) return place;
    const InputFrame* file = input_top->file_frame;
    place.file = file->file_id;
    place.line = file->line_number;
    if (input_top->kind == FRAME_MACRO) {
        place.macro = input_top->macro;
        place.macro_line = input_top->line_number;
    }
    return place;
}

}  // namespace tarvek
