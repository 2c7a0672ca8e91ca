// One analysis: a document assembled in memory as the root of a run, with
// the messages and the source index it produced. Nothing is written.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/documents.h"
#include "lsp/source_index.h"
#include "lsp/text_map.h"
#include "pass/diagnostic.h"
#include "pass/settings.h"

namespace tarvek {
struct DeviceInfo;
}

namespace tarvek::lsp {

struct AnalysisSettings {
    const DeviceInfo* device = nullptr;  // when the source names none
    std::vector<std::string> include_dirs;
    std::vector<std::string> shipped_include_dirs;
    // tarvek.syntax; none: each document's own guess (lsp/syntax_choice.h).
    std::optional<SyntaxName> syntax;
};

// Messages a run reported for one file beyond what its analysis keeps.
struct DroppedMessages {
    std::size_t count = 0;
    bool errors = false;  // some of them are errors
};

struct Analysis {
    std::string root;                                // the path of the document assembled
    const DeviceInfo* device = nullptr;              // the device in force at the end
    SyntaxName syntax = SyntaxName::tarvek;          // the syntax the document was read in
    std::vector<std::string> file_paths;             // by the run's file index
    std::vector<Diagnostic> diagnostics;             // file names replaced by paths
    std::map<std::string, DroppedMessages> dropped;  // by path
    // The messages to publish, by path (the root's under its own), each
    // list as DiagnosticList makes it; made once, by the server.
    std::map<std::string, nlohmann::json> published;
    SourceIndex index;
    std::map<std::string, std::shared_ptr<const TextMap>> maps;  // of every file read, by path

    const TextMap* map(const std::string& path) const;
    const std::string& path_of(std::int32_t file) const;
    bool reads(const std::string& path) const { return maps.count(path) > 0; }
};

// An analysis keeps at most this many messages for one file: enough for
// the published lists after duplicates are dropped, and a bound on what a
// flood of warnings costs.
constexpr std::size_t MAX_KEPT_DIAGNOSTICS = 10000;

std::unique_ptr<Analysis> analyze_document(const std::string& path, const DocumentStore& documents,
                                           const AnalysisSettings& settings);

}  // namespace tarvek::lsp
