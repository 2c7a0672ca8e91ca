// Telling the observer (see input/source_observer.h) about the line being
// read. Called only when an observer is set; lines made by a macro
// expansion are passed over.
#include <cstring>

#include "pass/run.h"

namespace tarvek {

namespace {

// The place of a name at `column` in the line being read, or false when
// the line is no file's (a macro expansion, or no input).
bool name_span(const Run& run, std::int32_t column, std::size_t length, NameSpan& span) {
    if (!run.input_top || run.input_top->kind != FRAME_FILE) return false;
    span.file = run.input_top->file_id;
    span.line = run.input_top->line_number;
    span.column = column;
    span.length = static_cast<std::int32_t>(length);
    return true;
}

}  // namespace

void Run::tell_definition(const Symbol& symbol, bool local, DefinitionKind kind) {
    // A local label's column is its "=", before the name.
    NameSpan span;
    if (name_span(*this, label_column + (local ? 1 : 0), label_name.size(), span))
        observer->defined(symbol, local, kind, span);
}

void Run::tell_use(const Symbol& symbol, bool local, std::int32_t column, std::size_t length) {
    NameSpan span;
    if (name_span(*this, column + (local ? 1 : 0), length, span)) observer->used(symbol, local, span);
}

void Run::tell_block(BlockKind kind, bool opened) {
    if (input_top && input_top->kind == FRAME_FILE)
        observer->block(kind, opened, input_top->file_id, input_top->line_number);
    else if (kind == BlockKind::local)
        observer->block(kind, opened, -1, 0);
}

// The name's column is that of the first double quote in the line: the
// tokenizer keeps no column for strings.
NameSpan Run::include_name_span(const std::string& name) const {
    NameSpan span;
    if (!input_top || input_top->kind != FRAME_FILE) return span;
    span.file = input_top->file_id;
    span.line = input_top->line_number;
    if (const char* quote = std::strchr(line_buffer, '"')) {
        span.column = static_cast<std::int32_t>(quote - line_buffer) + 1;
        span.length = static_cast<std::int32_t>(name.size());
    }
    return span;
}

}  // namespace tarvek
