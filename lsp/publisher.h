// Publishing the messages of files to the client: what was last sent for
// each file, so that only lists that differ are sent again, and a file no
// analysis reads any longer has its messages cleared.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/documents.h"
#include "lsp/workspace.h"

namespace tarvek::lsp {

class DiagnosticPublisher {
public:
    using Send = std::function<void(const nlohmann::json& message)>;

    // The workspace and the documents are the server's and outlive the publisher.
    DiagnosticPublisher(const Workspace& workspace, const DocumentStore& documents, Send send)
        : workspace_(workspace), documents_(documents), send_(std::move(send)) {}

    // Sends the lists of the files a refresh touched.
    void publish(Refreshed refreshed);

private:
    const Workspace& workspace_;
    const DocumentStore& documents_;
    Send send_;
    std::map<std::string, nlohmann::json> published_;  // by path: the diagnostics last sent
};

}  // namespace tarvek::lsp
