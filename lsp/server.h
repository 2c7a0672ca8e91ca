// The language server: reads requests and notifications, keeps the open
// documents, has them analysed when they change and answers from the
// analyses. It coordinates: the messages' shapes are the protocol's, the
// analyses the workspace's, the messages sent for files the publisher's.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/documents.h"
#include "lsp/framing.h"
#include "lsp/protocol.h"
#include "lsp/publisher.h"
#include "lsp/workspace.h"

namespace tarvek::lsp {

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
    // tarvek.syntax from the client: "tarvek", "microchip", or null (each
    // document's own guess); another value is reported and taken as null.
    void set_syntax(const json& value);

    // The open document a request names, or an InvalidParams error; what
    // changed before the request is analysed first.
    std::string document_path(const json& params);
    // Analyses what changed and publishes the messages.
    void safe_refresh();

    void send(const json& message);
    void respond_error(const json& id, int code, const std::string& message);

    MessageReader reader_;
    std::FILE* out_;
    DocumentStore documents_;
    AnalysisSettings settings_;
    Workspace workspace_{documents_, settings_};
    DiagnosticPublisher publisher_{workspace_, documents_, [this](const json& message) { send(message); }};
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exit_ = false;
};

}  // namespace tarvek::lsp
