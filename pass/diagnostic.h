// A message about the source as a record, and the sinks that receive them.
// The run builds one record per warning, error or fatal error; a sink
// prints it (in the classic layout, or one line per message for tools) or
// keeps it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "input/source_place.h"

namespace tarvek {

// A note is advice after another message (the hint at the other syntax),
// neither counted nor listed.
enum class Severity { warning, error, fatal, note };

// How messages are printed on the error stream.
enum class MessageStyle {
    classic,  // context header (macro, file, line, source line), then "Error: text"
    gnu,      // "FILE:LINE: error: text", one line, as compilers print them
};

struct Diagnostic {
    Severity severity = Severity::error;
    std::string text;  // as formatted; may end with a line feed of its own

    // Where the message belongs: the line that caused it. Empty `file` when
    // it has no place in the source (a file that can't be opened).
    std::string file;
    std::int32_t line = 0;
    std::string macro;  // innermost macro expansion, empty outside one
    std::int32_t macro_line = 0;

    // The classic layout echoes the input being read when the message was
    // raised, which is not always the line it belongs to (an undefined
    // label is found at the end of the pass, with no input left).
    bool has_context = false;
    std::string context_file;
    std::int32_t context_line = 0;
    std::string context_macro;
    std::int32_t context_macro_line = 0;
    std::string source_line;  // the line as read, usually with its line feed

    // Another line the message refers to (the instruction that last set the bits, the line that opened a block); empty
    // file when none.
    std::string related_file;
    std::int32_t related_line = 0;

    // The token the message is about, in bytes of the line as read (from
    // `column` up to `end_column`, exclusive), when it is on the message's
    // own line and known; both 0: the whole line.
    std::int32_t column = 0;
    std::int32_t end_column = 0;
};

class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    virtual void report(const Diagnostic& diagnostic) = 0;
};

// Prints each record on `stream` in `style`.
class StreamSink final : public DiagnosticSink {
public:
    StreamSink(std::FILE* stream, MessageStyle style) : stream_(stream), style_(style) {}
    void report(const Diagnostic& diagnostic) override;

private:
    std::FILE* stream_;
    MessageStyle style_;
};

// A message with no place in the source, for the driver (before or around
// the run): "tarvek: text" in every style.
void report_without_place(std::FILE* stream, const char* text);

constexpr int MAX_ERRORS = 20;

// The counts and the place of messages. Written by pass/diagnostics.cpp;
// where messages go by the caller that sets up the run (the driver, the
// language server's analysis); their place by Run's OriginScope,
// RelatedScope and LabelScope, assembler/statements.cpp (the lone words'
// messages at the end of the pass) and checks/bank_page_checks.cpp (the
// line texts of its warnings).
struct DiagnosticState {
    std::FILE* err_stream = stderr;  // where messages and the summary go
    DiagnosticSink* sink = nullptr;  // receives the messages instead, when set
    int error_count = 0;
    int warning_count = 0;
    // The place messages belong to while a caller reports for an earlier
    // line (see Run::OriginScope); null: the line being read.
    const SourcePlace* message_origin = nullptr;
    // Another place the messages refer to (see Run::RelatedScope); null:
    // none.
    const SourcePlace* message_related = nullptr;
    // The bytes of the token a caller reports about when it is not the
    // current one (the label of the line); -1: the current token.
    std::int32_t message_column = -1;
    std::int32_t message_end_column = 0;
    // The text of the origin's line, for a message raised when no line is
    // being read (the end of the pass, the checks after it): the classic
    // layout echoes it under the origin's place as it echoes the line being
    // read. Null: none.
    const char* message_line_text = nullptr;
    SourcePlace last_error_place;
    // The note that the source may be in Microchip's dialect has been given
    // (once per run).
    bool syntax_hint_given = false;
};

}  // namespace tarvek
