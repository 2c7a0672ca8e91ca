#include "lsp/publisher.h"

#include "lsp/protocol.h"

namespace tarvek::lsp {

// Sends the messages of every file whose messages differ from those last
// sent, and of every document just changed (its client waits for them).
void DiagnosticPublisher::publish(Refreshed refreshed) {
    std::set<std::string>& touched = refreshed.touched;
    if (refreshed.everything_changed)
        for (const auto& entry : published_) touched.insert(entry.first);
    std::map<std::string, json> by_path;
    for (const std::string& path : touched) {
        json list = workspace_.list_of(path);
        if (!list.is_null())
            by_path[path] = std::move(list);
        else if (documents_.find(path))
            by_path[path] = json::array();
    }

    for (const auto& [path, diagnostics] : by_path) {
        auto old = published_.find(path);
        bool same = old != published_.end() && old->second == diagnostics;
        if (same && !refreshed.changed.count(path) && !refreshed.everything_changed) continue;
        if (old == published_.end() && diagnostics.empty() && !documents_.find(path)) continue;
        json params = {{"uri", path_to_uri(path)}, {"diagnostics", diagnostics}};
        if (const Document* document = documents_.find(path)) {
            params["uri"] = document->uri;
            params["version"] = document->version;
        }
        send_(notification_message("textDocument/publishDiagnostics", params));
        published_[path] = diagnostics;
    }
    // Files no longer read by any analysis: their messages are cleared.
    for (const std::string& path : touched) {
        if (by_path.count(path)) continue;
        auto old = published_.find(path);
        if (old == published_.end()) continue;
        if (!old->second.empty())
            send_(notification_message("textDocument/publishDiagnostics",
                                       {{"uri", path_to_uri(path)}, {"diagnostics", json::array()}}));
        published_.erase(old);
    }
}

}  // namespace tarvek::lsp
