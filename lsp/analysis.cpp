#include "lsp/analysis.h"

#include <filesystem>

#include "assembler/microchip_lines.h"
#include "driver/driver.h"
#include "input/shipped_files.h"
#include "lsp/editor_files.h"
#include "lsp/syntax_choice.h"
#include "pass/run.h"

namespace tarvek::lsp {

namespace {

std::string without_line_feed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool is_shipped_file(const std::string& name, const std::vector<std::string>& shipped_dirs) {
    if (is_built_in_path(name)) return true;
    for (const std::string& dir : shipped_dirs)
        if (!dir.empty() && name.size() > dir.size() && name.compare(0, dir.size(), dir) == 0 &&
            (dir.back() == '/' || name[dir.size()] == '/'))
            return true;
    return false;
}

// Keeps the messages of a run, at most MAX_KEPT_DIAGNOSTICS for one file;
// of the rest of a file's it keeps the count.
class CollectingSink final : public DiagnosticSink {
public:
    explicit CollectingSink(Analysis& out) : out_(out) {}
    void report(const Diagnostic& diagnostic) override {
        if (kept_[diagnostic.file]++ < MAX_KEPT_DIAGNOSTICS) {
            out_.diagnostics.push_back(diagnostic);
            return;
        }
        DroppedMessages& dropped = out_.dropped[diagnostic.file];
        dropped.count++;
        if (diagnostic.severity == Severity::error || diagnostic.severity == Severity::fatal) dropped.errors = true;
    }

private:
    Analysis& out_;
    std::map<std::string, std::size_t> kept_;  // by file name as the run has it
};

// The note that names the command line's option names the setting here.
constexpr const char* EDITOR_SYNTAX_HINT =
    "this line is written in Microchip's assembler dialect: set tarvek.syntax to \"microchip\"";

std::unique_ptr<Analysis> run_once(const std::string& path, const DocumentStore& documents,
                                   const AnalysisSettings& settings, const DeviceInfo* device) {
    auto analysis = std::make_unique<Analysis>();
    analysis->root = path;
    const Document* document = documents.find(path);
    analysis->syntax = document ? document_syntax(document->text->view(), settings.syntax)
                                : settings.syntax.value_or(SyntaxName::tarvek);
    EditorFiles files(documents, std::filesystem::path(path).parent_path().string());
    CollectingSink sink(*analysis);
    auto run = std::make_unique<Run>();
    run->files = &files;
    run->observer = &analysis->index;
    run->sink = &sink;
    run->source_name = path;
    run->current_device = device;
    run->syntax = analysis->syntax;
    run->include_dirs = settings.include_dirs;
    run->shipped_include_dirs = settings.shipped_include_dirs;
    analyze(*run);
    analysis->index.finish();
    analysis->device = run->current_device;

    // A message from a register file shipped with tarvek (such as its
    // check of the device) belongs to the INCLUDE that read it: the program
    // is at fault, and a built-in file is no file an editor can show.
    for (Diagnostic& d : analysis->diagnostics) {
        if (d.severity == Severity::note && d.text == MICROCHIP_SYNTAX_HINT) d.text = EDITOR_SYNTAX_HINT;
        if (!is_shipped_file(d.file, settings.shipped_include_dirs)) continue;
        for (const Include& include : analysis->index.includes) {
            if (include.opened != d.file || include.span.file < 0) continue;
            std::string file_name = d.file.substr(d.file.rfind('/') + 1);
            d.text = without_line_feed(d.text) + " (" + file_name + ", line " + std::to_string(d.line) + ")";
            d.file = run->source_file_names[static_cast<std::size_t>(include.span.file)];
            d.line = include.span.line;
            d.column = include.span.column;
            d.end_column = include.span.column + include.span.length;
            d.macro.clear();
            break;
        }
    }
    for (const std::string& name : run->source_file_names) {
        std::string resolved = files.resolve(name);
        analysis->file_paths.push_back(resolved);
        if (!analysis->maps.count(resolved))
            if (EditorFiles::Text read = files.text(resolved); read.owner)
                analysis->maps[resolved] = std::make_shared<const TextMap>(read.owner, read.text, read.lines);
    }
    for (Include& include : analysis->index.includes)
        if (!include.opened.empty()) include.opened = files.resolve(include.opened);
    // Thousands of messages name a handful of files.
    std::map<std::string, std::string> paths;
    auto resolved = [&](const std::string& name) -> const std::string& {
        auto found = paths.find(name);
        if (found == paths.end()) found = paths.emplace(name, files.resolve(name)).first;
        return found->second;
    };
    std::map<std::string, DroppedMessages> dropped;
    for (auto& [name, messages] : analysis->dropped) {
        DroppedMessages& to = dropped[name.empty() ? path : files.resolve(name)];
        to.count += messages.count;
        to.errors = to.errors || messages.errors;
    }
    analysis->dropped = std::move(dropped);
    for (Diagnostic& d : analysis->diagnostics) {
        if (!d.file.empty()) d.file = resolved(d.file);
        if (!d.related_file.empty()) d.related_file = resolved(d.related_file);
    }
    return analysis;
}

}  // namespace

const TextMap* Analysis::map(const std::string& path) const {
    auto found = maps.find(path);
    return found == maps.end() ? nullptr : found->second.get();
}

const std::string& Analysis::path_of(std::int32_t file) const {
    static const std::string none;
    if (file < 0 || static_cast<std::size_t>(file) >= file_paths.size()) return none;
    return file_paths[static_cast<std::size_t>(file)];
}

// The source's DEVICE line decides the device; only a source that names
// none is assembled again with the device from the settings.
std::unique_ptr<Analysis> analyze_document(const std::string& path, const DocumentStore& documents,
                                           const AnalysisSettings& settings) {
    auto analysis = run_once(path, documents, settings, nullptr);
    if (!analysis->device && settings.device) analysis = run_once(path, documents, settings, settings.device);
    return analysis;
}

}  // namespace tarvek::lsp
