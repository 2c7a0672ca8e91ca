// The language server: reads requests and notifications, keeps the open
// documents, analyses them when they change and answers from the analyses.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/analysis.h"
#include "lsp/documents.h"
#include "lsp/framing.h"

namespace tarvek::lsp {

using nlohmann::json;

class Server {
public:
    // Reads from `in_fd`, writes to `out`; `shipped_include_dirs` are the
    // register file directories found beside the program.
    Server(int in_fd, std::FILE* out, std::vector<std::string> shipped_include_dirs);

    // Serves until "exit" or the end of input; returns the exit status:
    // 0 after shutdown and exit, 1 otherwise.
    int run();

private:
    void handle(const std::string& body);
    json request(const std::string& method, const json& params);
    void notification(const std::string& method, const json& params);
    json initialize(const json& params);

    // The analysis that holds `path`: the one whose root it is, else one
    // that reads it; null when none does.
    const Analysis* analysis_for(const std::string& path);
    // The open document a request names, or an InvalidParams error.
    std::string document_path(const json& params);
    void refresh();  // analyses what changed and publishes the messages
    // Before a document changes: the analyses that read it are stale, and
    // while they hold its text it could not be edited in place.
    void drop_analyses_reading(const std::string& path);
    void safe_refresh();
    // Analyses the document `root` and files the analysis in the indexes.
    void add_analysis(const std::string& root);
    // Drops the analysis of `root`; its files become candidates.
    void erase_analysis(const std::string& root);
    // Whether an analysis whose root is no .inc file reads `path`.
    bool read_by_a_root(const std::string& path) const;
    // The list of `path` from every analysis that has one; null when none has.
    json list_of(const std::string& path) const;
    void publish(const std::map<std::string, json>& by_path, const std::set<std::string>& touched);

    void send(const json& message);
    void respond_error(const json& id, int code, const std::string& message);

    MessageReader reader_;
    std::FILE* out_;
    DocumentStore documents_;
    AnalysisSettings settings_;
    // The analyses by root path, and indexes over them, so that the work of
    // a change grows with what it touches, not with what is open.
    std::map<std::string, std::unique_ptr<Analysis>> analyses_;
    std::map<std::string, std::set<std::string>> readers_;     // by path: the roots whose analyses read it
    std::map<std::string, std::set<std::string>> publishers_;  // by path: the roots whose analyses have a list for it
    std::set<std::string> dirty_;       // paths whose lists are to be made again
    std::set<std::string> candidates_;  // documents that may need an analysis of their own
    std::set<std::string> changed_;         // paths changed since the last refresh
    bool everything_changed_ = false;       // a file on disk may have changed
    std::map<std::string, json> published_; // by path: the diagnostics last sent
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exit_ = false;
};

// Error codes of JSON-RPC and the protocol.
enum ErrorCode {
    PARSE_ERROR = -32700,
    INVALID_REQUEST = -32600,
    METHOD_NOT_FOUND = -32601,
    INVALID_PARAMS = -32602,
    INTERNAL_ERROR = -32603,
    SERVER_NOT_INITIALIZED = -32002,
};

struct ProtocolError {
    int code;
    std::string message;
};

}  // namespace tarvek::lsp
