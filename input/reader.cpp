// The source reader: one line at a time from the innermost open file or
// macro expansion, one character at a time to the tokenizer.
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "input/echo.h"
#include "input/shipped_files.h"
#include "input/source_files.h"
#include "input/text.h"
#include "pass/run.h"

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

std::string joined_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool open_file(Run& run, const std::string& name, InputFrame& frame) {
    return run.files ? run.files->open(name, frame.stream) : frame.stream.open(name.c_str());
}

// A file whose reading was stopped says so when its end is reached.
void report_cut(Run& run, const std::string& file_name, SourceFile::Cut cut, std::uint64_t bytes) {
    std::string name = echo(file_name);
    auto count = static_cast<unsigned long long>(bytes);
    if (cut == SourceFile::Cut::beyond_size)
        run.error("Stopped reading '%s' after %llu bytes: the file yields more than its size", name.c_str(), count);
    else if (cut == SourceFile::Cut::beyond_limit)
        run.error("Stopped reading '%s' after %llu bytes, the limit for one source file", name.c_str(), count);
}

void report_cut_file(Run& run, InputFrame& frame) {
    report_cut(run, frame.name, frame.stream.take_cut(), frame.stream.bytes_read());
}

void push_frame(Run& run, std::unique_ptr<InputFrame> frame) {
    run.input_top = frame.get();
    run.frames.push_back(std::move(frame));
    run.line_cursor = nullptr;
    run.current_char = ' ';
}

// Makes the opened file the innermost frame, read from its first line.
void enter_file(Run& run, const std::string& name, std::unique_ptr<InputFrame> frame) {
    frame->kind = FRAME_FILE;
    frame->name = name;
    frame->saved_if_depth = run.if_depth;
    frame->file_frame = frame.get();
    frame->file_id = intern_file_name(run, name);
    run.file_depth++;
    push_frame(run, std::move(frame));
}

// An INCLUDE file has been read to its end. Out of line, like every rare
// step of fetch_line, so that the way through it for each line stays
// short.
[[gnu::noinline]] void close_ended_file(Run& run, InputFrame& frame) {
    // A file cut before its first line is reported at the INCLUDE that
    // opened it, one with lines at its last.
    if (frame.line_number > 0) report_cut_file(run, frame);
    SourceFile::Cut cut = frame.stream.take_cut();
    auto bytes = frame.stream.bytes_read();
    std::string name = frame.name;
    run.close_input_frame();
    if (cut != SourceFile::Cut::none) report_cut(run, name, cut, bytes);
}

[[noreturn, gnu::noinline]] void stop_at_too_many_lines(Run& run, InputFrame& frame) {
    // The message shows the line that is one too many, under its own
    // number unless that number would not fit either.
    if (frame.line_number < INT32_MAX) frame.line_number++;
    run.fatal("Too many source lines (max. %d)", INT32_MAX);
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
            report_cut_file(*this, *frame);
            line_cursor = nullptr;
            current_char = END_OF_INPUT;
            return;
        }
        close_ended_file(*this, *frame);
    }
    if (lines_read == MAX_LINES) stop_at_too_many_lines(*this, *frame);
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
        RelatedScope related(*this, current_place());
        if_depth = frame->saved_if_depth;
        error("conditional assembly not terminated by ENDIF");
    }
    if (frame->kind == FRAME_FILE) {
        file_depth--;
    } else {
        macro_depth--;
        spare_macro_frames.push_back(std::move(frames.back()));
    }
    frames.pop_back();
    input_top = frames.empty() ? nullptr : frames.back().get();
}

// The main source file, by the name given.
void Run::open_source_file(const std::string& name) {
    auto frame = std::make_unique<InputFrame>();
    if (!open_file(*this, name, *frame)) fatal("Can't open '%s'", echo(name).c_str());
    enter_file(*this, name, std::move(frame));
}

// An INCLUDE file: the name as written (from the current directory), then
// in the including file's directory, in each -I directory, and among the
// register files shipped with tarvek: those on disk beside the program,
// then those built into it (also under its lower-case name, as those are
// named). The first that opens is read, under the name it was found by
// (a built-in file: "<built-in>/NAME"); none: "Can't open include file"
// with the name as written and where it was looked for.
void Run::open_include_file(const std::string& name) {
    std::vector<std::string> candidates{name};
    std::vector<std::string> places;  // where a relative name was looked for, for the message
    std::string lowered = lower(name);
    bool relative = !name.empty() && name[0] != '/';
    if (relative) {
        places.push_back("the current directory");
        std::string including = input_top ? input_top->file_frame->name : std::string();
        std::size_t slash = including.rfind('/');
        if (slash != std::string::npos) {
            candidates.push_back(including.substr(0, slash + 1) + name);
            places.push_back(including.substr(0, slash + 1));
        }
        for (const std::string& dir : include_dirs) {
            candidates.push_back(joined_path(dir, name));
            places.push_back(dir.empty() ? "the current directory" : joined_path(dir, ""));
        }
        for (const std::string& dir : shipped_include_dirs) {
            candidates.push_back(joined_path(dir, name));
            if (lowered != name) candidates.push_back(joined_path(dir, lowered));
        }
        places.push_back("tarvek's register files");
    }
    std::string unreadable;  // a candidate that is there but can't be opened
    bool too_deep = file_depth >= limits.max_file_depth;
    if (!too_deep) {
        for (const std::string& path : candidates) {
            auto frame = std::make_unique<InputFrame>();
            errno = 0;
            if (!open_file(*this, path, *frame)) {
                // Out of descriptors: the files open are the INCLUDEs nested
                // so far, as when the nesting bound is reached.
                if (errno == EMFILE || errno == ENFILE) {
                    too_deep = true;
                    break;
                }
                struct stat status;
                if (unreadable.empty() && ::stat(path.c_str(), &status) == 0) unreadable = path;
                continue;
            }
            refuse_including_outputs(path);
            enter_file(*this, path, std::move(frame));
            return;
        }
        if (relative && !too_deep) {
            for (const std::string& shipped : {name, lowered}) {
                std::optional<std::string_view> text = shipped_file(shipped);
                if (!text) continue;
                auto frame = std::make_unique<InputFrame>();
                frame->stream.open_view(*text);  // a constant of the program: read in place
                enter_file(*this, built_in_path(shipped), std::move(frame));
                return;
            }
        }
    }
    std::string where;
    if (too_deep) {
        where = "INCLUDE files nested too deep";
    } else if (!unreadable.empty()) {
        where = "'" + unreadable + "' is there but can't be opened";
    } else if (!relative) {
        where = "an absolute name is only looked for as written";
    } else {
        where = "looked in ";
        for (std::size_t i = 0; i < places.size(); i++) {
            if (i > 0) where += i + 1 == places.size() ? " and " : ", ";
            where += places[i];
        }
    }
    error("Can't open include file '%s' (%s)", name.c_str(), where.c_str());
    skip_rest_of_line();
}

// A file a syntax's own include search has found, by the path that opens
// it: read from its first line, as an INCLUDE file is. False when it
// can't be opened (nothing is reported).
bool Run::enter_found_file(const std::string& path) {
    auto frame = std::make_unique<InputFrame>();
    if (!open_file(*this, path, *frame)) return false;
    refuse_including_outputs(path);
    enter_file(*this, path, std::move(frame));
    return true;
}

// A file built into the program, read in place under "<built-in>/NAME".
void Run::enter_built_in_file(std::string_view name, std::string_view text) {
    auto frame = std::make_unique<InputFrame>();
    frame->stream.open_view(text);
    enter_file(*this, built_in_path(name), std::move(frame));
}

// Reads the innermost file frame's next line, however long, into `line`
// without its line feed, counting it as fetch_line does. False at the end
// of that file (the frame stays open; a cut file is reported).
bool Run::read_whole_line(std::string& line) {
    line.clear();
    InputFrame* frame = input_top;
    if (!frame || frame->kind != FRAME_FILE) return false;
    bool any = false;
    for (;;) {
        std::size_t n = frame->stream.read_chunk(line_buffer, sizeof line_buffer - 2);
        if (n == 0) break;
        any = true;
        if (line_buffer[n - 1] == '\n') {
            line.append(line_buffer, n - 1);
            break;
        }
        line.append(line_buffer, n);
    }
    if (!any) {
        report_cut_file(*this, *frame);
        return false;
    }
    if (lines_read == MAX_LINES) stop_at_too_many_lines(*this, *frame);
    lines_read++;
    frame->line_number++;
    return true;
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
