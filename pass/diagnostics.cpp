// Warnings, errors and fatal errors: each becomes a record with its place
// and the input being read, copied into the listing and handed to the sink.
#include <cstdarg>
#include <cstring>

#include "assembler/microchip_lines.h"
#include "pass/run.h"

namespace tarvek {

namespace {

__attribute__((format(printf, 1, 0))) std::string format_text(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, static_cast<std::size_t>(length));
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

const char* listing_prefix(Severity severity) { return severity == Severity::warning ? "Warning: " : "Error: "; }

void fill_place(const Run& run, const SourcePlace& place, std::string& file, std::int32_t& line, std::string& macro,
                std::int32_t& macro_line) {
    if (!place.known()) return;
    file = run.source_file_names[static_cast<std::size_t>(place.file)];
    line = place.line;
    if (place.macro) {
        macro = place.macro->name();
        macro_line = place.macro_line;
    }
}

// The columns of the current token when it is a name read from a file's
// line (only names keep their column): the token the message is about.
void token_columns(const Run& run, Diagnostic& d) {
    TokenKind kind = run.token_kind;
    bool named = kind == TK_IDENT || kind == TK_LOCAL_IDENT || kind >= TK_KW_INCLUDE;
    if (run.input_top->kind != FRAME_FILE) return;
    if (run.message_column >= 0) {
        d.column = run.message_column;
        d.end_column = run.message_end_column;
        return;
    }
    if (!named || run.token_length == 0) return;
    d.column = run.token_column;
    d.end_column = run.token_column + static_cast<std::int32_t>(run.token_length) + (kind == TK_LOCAL_IDENT ? 1 : 0);
}

void deliver(Run& run, const Diagnostic& d) {
    if (run.sink) {
        run.sink->report(d);
    } else {
        StreamSink stream_sink(run.err_stream, run.message_style);
        stream_sink.report(d);
    }
}

// After the first error on a line that only Microchip's dialect has, in a
// run of tarvek's syntax: a note naming the option that reads it. Looked
// for only when an error is reported.
void offer_syntax_hint(Run& run, const Diagnostic& error) {
    if (run.syntax != SyntaxName::tarvek || run.syntax_hint_given || !error.has_context) return;
    if (!is_microchip_line(error.source_line)) return;
    run.syntax_hint_given = true;
    Diagnostic note;
    note.severity = Severity::note;
    note.text = MICROCHIP_SYNTAX_HINT;
    note.file = error.context_file;
    note.line = error.context_line;
    deliver(run, note);
}

// The record's place is the origin a caller has set (the line that made a
// forward reference, the line that opened a block), else the line being
// read; its context is always the line being read, which the classic
// layout echoes.
__attribute__((format(printf, 3, 0))) void report(Run& run, Severity severity, const char* format, va_list args) {
    Diagnostic d;
    d.severity = severity;
    d.text = format_text(format, args);
    SourcePlace here = run.current_place();
    const SourcePlace& place = run.message_origin && run.message_origin->known() ? *run.message_origin : here;
    fill_place(run, place, d.file, d.line, d.macro, d.macro_line);
    if (run.message_related && run.message_related->known()) {
        d.related_file = run.source_file_names[static_cast<std::size_t>(run.message_related->file)];
        d.related_line = run.message_related->line;
    }
    if (run.input_top) {
        d.has_context = true;
        fill_place(run, here, d.context_file, d.context_line, d.context_macro, d.context_macro_line);
        d.source_line = run.line_buffer;
        if (&place == &here) token_columns(run, d);
    } else if (run.message_line_text && place.known()) {
        d.has_context = true;
        fill_place(run, place, d.context_file, d.context_line, d.context_macro, d.context_macro_line);
        d.source_line = run.message_line_text;
        if (run.message_column >= 0) {
            d.column = run.message_column;
            d.end_column = run.message_end_column;
        }
    }
    if (severity == Severity::error) run.last_error_place = place;
    if (run.listing_file && severity != Severity::fatal) {
        if (run.listing_insert_offset >= 0) {
            std::string line = listing_prefix(severity) + d.text + '\n';
            run.listing_insertions.push_back({run.listing_insert_offset, std::move(line)});
        } else {
            const char* prefix = listing_prefix(severity);
            run.write_listing(prefix, std::strlen(prefix));
            run.write_listing(d.text.data(), d.text.size());
            run.write_listing("\n", 1);
        }
    }
    deliver(run, d);
    if (severity != Severity::warning) offer_syntax_hint(run, d);
}

}  // namespace

void Run::warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(*this, Severity::warning, format, args);
    va_end(args);
    warning_count++;
}

void Run::error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    verror(false, format, args);
    va_end(args);
}

// An abandoned line is listed, the rest of it discarded, and the first
// token of the next line becomes current.
void Run::verror(bool abandon_line, const char* format, va_list args) {
    report(*this, Severity::error, format, args);
    if (++error_count >= MAX_ERRORS) {
        // Belongs where the last error does, also when that was found at the
        // end of the pass.
        SourcePlace last = last_error_place;
        OriginScope origin(*this, last);
        fatal("too many errors, aborting");
    }
    if (abandon_line) {
        list_line(false);
        skip_rest_of_line();
        next_token();
    }
}

Flow Run::abandon(const char* format, ...) {
    va_list args;
    va_start(args, format);
    verror(true, format, args);
    va_end(args);
    return Flow::abandoned;
}

void Run::fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(*this, Severity::fatal, format, args);
    va_end(args);
    throw FatalError{};
}

}  // namespace tarvek
