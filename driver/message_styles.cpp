// The two layouts of messages on the error stream.
#include <string_view>

#include "pass/diagnostic.h"

namespace tarvek {

namespace {

// How each severity is written, by its value: classic prefix, gnu label.
struct SeverityWords {
    const char* classic;
    const char* gnu;
};
constexpr SeverityWords severity_words[] = {
    {"Warning: ", "warning"},
    {"Error: ", "error"},
    {"Fatal error: ", "fatal error"},
    {"Note: ", "note"},
};

const SeverityWords& words_of(Severity severity) { return severity_words[static_cast<int>(severity)]; }

// The context header, the echoed line, then the message; a text that ends
// with a line feed of its own is followed by an empty line.
void print_classic(std::FILE* out, const Diagnostic& d) {
    if (d.has_context) {
        if (!d.context_macro.empty())
            std::fprintf(out, "(Macro %s line %d) ", d.context_macro.c_str(), d.context_macro_line);
        std::fprintf(out, "File '%s' at line %d:\n", d.context_file.c_str(), d.context_line);
        std::fputs(d.source_line.c_str(), out);
        if (!d.source_line.empty() && d.source_line.back() != '\n') std::fputc('\n', out);
    }
    std::fputs(words_of(d.severity).classic, out);
    std::fwrite(d.text.data(), 1, d.text.size(), out);
    std::fputc('\n', out);
}

// One line per message, with the macro expansion as a note after it.
void print_gnu(std::FILE* out, const Diagnostic& d) {
    std::string_view text = d.text;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (d.file.empty()) {
        std::fprintf(out, "tarvek: %s: %.*s\n", words_of(d.severity).gnu, static_cast<int>(text.size()), text.data());
        return;
    }
    std::fprintf(out, "%s:%d: %s: %.*s\n", d.file.c_str(), d.line, words_of(d.severity).gnu,
                 static_cast<int>(text.size()), text.data());
    if (!d.macro.empty())
        std::fprintf(out, "%s:%d: note: in expansion of macro '%s', line %d\n", d.file.c_str(), d.line, d.macro.c_str(),
                     d.macro_line);
}

}  // namespace

void StreamSink::report(const Diagnostic& diagnostic) {
    if (style_ == MessageStyle::gnu)
        print_gnu(stream_, diagnostic);
    else
        print_classic(stream_, diagnostic);
}

void report_without_place(std::FILE* stream, const char* text) { std::fprintf(stream, "tarvek: %s\n", text); }

}  // namespace tarvek
