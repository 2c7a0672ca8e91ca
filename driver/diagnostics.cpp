// Warnings, errors and fatal errors, with the source context they concern.
#include <cstdarg>
#include <cstring>

#include "driver/run.h"

namespace tarvek {

namespace {

__attribute__((format(printf, 3, 0))) void vreport(std::FILE* stream, const char* prefix, const char* format, va_list args) {
    std::fputs(prefix, stream);
    std::vfprintf(stream, format, args);
}

}  // namespace

// Names the innermost macro expansion (if any), the nearest file with its
// line number, and echoes the current line.
void Run::print_context() {
    if (!input_top) return;
    if (input_top->kind == FRAME_MACRO)
        std::fprintf(err_stream, "(Macro %s line %d) ", input_top->macro->name(), input_top->line_number);
    const InputFrame* file = input_top;
    while (file->kind != FRAME_FILE) file = file->link;
    std::fprintf(err_stream, "File '%s' at line %d:\n", file->name.c_str(), file->line_number);
    std::size_t length = std::strlen(line_buffer);
    std::fputs(line_buffer, err_stream);
    if (length > 0 && line_buffer[length - 1] != '\n') std::fputc('\n', err_stream);
}

// The context on the error stream, then the message there and, without
// the context, in the listing.
void Run::report(const char* severity, const char* format, va_list args) {
    print_context();
    if (listing_file) {
        va_list copy;
        va_copy(copy, args);
        vreport(listing_file, severity, format, copy);
        std::fputc('\n', listing_file);
        va_end(copy);
    }
    vreport(err_stream, severity, format, args);
    std::fputc('\n', err_stream);
}

void Run::warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    report("Warning: ", format, args);
    va_end(args);
    warning_count++;
}

// skip_line 1 abandons the line: it is listed, the rest of it discarded, and
// the first token of the next line becomes current.
void Run::error(int skip_line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    verror(skip_line, format, args);
    va_end(args);
}

void Run::verror(int skip_line, const char* format, va_list args) {
    report("Error: ", format, args);
    if (++error_count >= MAX_ERRORS) fatal("too many errors, aborting");
    if (skip_line) {
        list_line(false);
        skip_rest_of_line();
        next_token();
    }
}

void Run::fatal(const char* format, ...) {
    print_context();
    va_list args;
    va_start(args, format);
    vreport(err_stream, "Fatal error: ", format, args);
    va_end(args);
    std::fputc('\n', err_stream);
    throw FatalError{};
}

}  // namespace tarvek
