#include "lsp/server.h"

#include <algorithm>
#include <new>

#include "codegen/devices.h"
#include "input/echo.h"
#include "lsp/diagnostic_list.h"
#include "lsp/features.h"

namespace tarvek::lsp {

namespace {

bool is_include_file(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return end == ".inc";
}

// A line or character number: a whole number from 0 to 2^31-1 (a float
// or a larger number would not convert to an int).
int position_number(const json& object, const char* key) {
    const json& value = object.at(key);
    bool in_range = value.is_number_integer() &&
                    (value.is_number_unsigned() ? value.get<std::uint64_t>() <= INT32_MAX
                                                : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= INT32_MAX);
    if (!in_range) throw ProtocolError{INVALID_PARAMS, std::string(key) + " must be a whole number from 0 to 2147483647"};
    return static_cast<int>(value.get<std::int64_t>());
}

Position position_in(const json& p) { return {position_number(p, "line"), position_number(p, "character")}; }

Position position_of(const json& params) { return position_in(params.at("position")); }

// A document's version; 0 when it has none the server could keep.
int version_of(const json& document) {
    auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer()) return 0;
    std::int64_t n = version->is_number_unsigned() && version->get<std::uint64_t>() > INT32_MAX ? 0 : version->get<std::int64_t>();
    return n < INT32_MIN || n > INT32_MAX ? 0 : static_cast<int>(n);
}

std::string text_of(const json& value) {
    if (!value.is_string()) throw ProtocolError{INVALID_PARAMS, "text must be a string"};
    return value.get<std::string>();
}

}  // namespace

Server::Server(int in_fd, std::FILE* out, std::vector<std::string> shipped_include_dirs)
    : reader_(in_fd), out_(out) {
    settings_.shipped_include_dirs = std::move(shipped_include_dirs);
}

int Server::run() {
    std::string body;
    while (!exit_) {
        // Changed documents are analysed when no more input waits, so that a
        // burst of changes costs one analysis.
        if ((!changed_.empty() || everything_changed_) && !reader_.input_pending()) safe_refresh();
        MessageReader::Status status = reader_.read(body);
        if (status == MessageReader::Status::end_of_input) break;
        if (status == MessageReader::Status::bad_header) {
            respond_error(nullptr, PARSE_ERROR, body);
            continue;
        }
        handle(body);
        if (std::ferror(out_)) return 1;
    }
    return exit_ && shutdown_ ? 0 : 1;
}

void Server::send(const json& message) {
    std::string framed = frame_message(message.dump(-1, ' ', false, json::error_handler_t::replace));
    std::fwrite(framed.data(), 1, framed.size(), out_);
    std::fflush(out_);
}

void Server::respond_error(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::handle(const std::string& body) {
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) return respond_error(nullptr, PARSE_ERROR, "the message is not valid JSON");
    if (!message.is_object()) return respond_error(nullptr, INVALID_REQUEST, "a message must be a JSON object");
    // The parts of the message are moved or looked at, never copied: a copy
    // of a value nested a million levels deep would recurse as deep and
    // overflow the stack (parsing and freeing one does not recurse).
    json id = nullptr;
    bool has_id = message.contains("id");
    if (has_id) {
        json& given = message["id"];
        if (!given.is_number_integer() && !given.is_string())
            return respond_error(nullptr, INVALID_REQUEST, "the id must be an integer or a string");
        id = std::move(given);
    }
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
        if (has_id && (message.contains("result") || message.contains("error"))) return;  // a response to us
        return respond_error(id, INVALID_REQUEST, "a request needs a method name");
    }
    auto version = message.find("jsonrpc");
    if (version == message.end() || !version->is_string() || version->get_ref<const std::string&>() != "2.0")
        return respond_error(id, INVALID_REQUEST, "jsonrpc must be \"2.0\"");
    json params = message.contains("params") && !message["params"].is_null() ? std::move(message["params"]) : json::object();
    if (!params.is_object() && !params.is_array())
        return respond_error(id, INVALID_REQUEST, "params must be an object or an array");
    const std::string name = method->get<std::string>();
    try {
        if (!has_id) {
            notification(name, params);
            return;
        }
        json result = request(name, params);
        send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
    } catch (const ProtocolError& error) {
        if (has_id) respond_error(id, error.code, error.message);
    } catch (const json::exception& error) {
        if (has_id) respond_error(id, INVALID_PARAMS, std::string("invalid params: ") + error.what());
    } catch (const std::bad_alloc&) {
        if (has_id) respond_error(id, INTERNAL_ERROR, "out of memory");
    }
}

json Server::initialize(const json& params) {
    if (initialized_) throw ProtocolError{INVALID_REQUEST, "initialize was sent twice"};
    initialized_ = true;
    if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
        const json& options = params["initializationOptions"];
        if (options.contains("device") && options["device"].is_string()) {
            std::string name = options["device"].get<std::string>();
            settings_.device = find_device_named(name);
            if (!settings_.device)
                send({{"jsonrpc", "2.0"},
                      {"method", "window/showMessage"},
                      {"params",
                       {{"type", 2},
                        {"message",
                         "tarvek-lsp: unknown device '" + echo(name) + "'" + close_devices_hint(without_pic_prefix(name))}}}});
        }
        if (options.contains("includeDirs") && options["includeDirs"].is_array())
            for (const json& dir : options["includeDirs"])
                if (dir.is_string()) settings_.include_dirs.push_back(dir.get<std::string>());
    }
    json capabilities = {
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"hoverProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", json::array({"=", ","})}}},
    };
    return {{"capabilities", capabilities}, {"serverInfo", {{"name", "tarvek-lsp"}, {"version", "1.06"}}}};
}

std::string Server::document_path(const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto path = uri_to_path(uri);
    if (!path || !documents_.find(*path)) throw ProtocolError{INVALID_PARAMS, "document not open: " + uri};
    if (!changed_.empty() || everything_changed_) safe_refresh();
    return *path;
}

// An analysis that fails (out of memory on a giant source) costs its
// results, not the server: the documents stay open, and the next change
// tries again.
void Server::safe_refresh() {
    try {
        refresh();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvek-lsp: analysis failed: %s\n", error.what());
        analyses_.clear();
        readers_.clear();
        publishers_.clear();
        dirty_.clear();
        candidates_.clear();
        changed_.clear();
        everything_changed_ = false;
    }
}

const Analysis* Server::analysis_for(const std::string& path) {
    auto own = analyses_.find(path);
    if (own != analyses_.end()) return own->second.get();
    auto readers = readers_.find(path);
    if (readers == readers_.end() || readers->second.empty()) return nullptr;
    return analyses_.at(*readers->second.begin()).get();
}

json Server::request(const std::string& method, const json& params) {
    if (method == "initialize") return initialize(params);
    if (!initialized_) throw ProtocolError{SERVER_NOT_INITIALIZED, "the server has not been initialized"};
    if (shutdown_) throw ProtocolError{INVALID_REQUEST, "the server is shutting down"};
    if (method == "shutdown") {
        shutdown_ = true;
        return nullptr;
    }
    const std::vector<std::string>& dirs = settings_.shipped_include_dirs;
    if (method == "textDocument/definition" || method == "textDocument/references" ||
        method == "textDocument/hover" || method == "textDocument/completion" ||
        method == "textDocument/documentSymbol") {
        std::string path = document_path(params);
        const Analysis* analysis = analysis_for(path);
        if (method == "textDocument/documentSymbol") return analysis ? document_symbols(*analysis, path) : json::array();
        Position position = position_of(params);
        if (!analysis) return method == "textDocument/references" || method == "textDocument/completion" ? json::array() : json();
        if (method == "textDocument/definition") return find_definition(*analysis, path, position);
        if (method == "textDocument/references") {
            bool declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
            return find_references(*analysis, path, position, declaration);
        }
        if (method == "textDocument/hover") return hover(*analysis, path, position, dirs);
        return completion(*analysis, path, position, dirs);
    }
    throw ProtocolError{METHOD_NOT_FOUND, "unknown method: " + method};
}

void Server::notification(const std::string& method, const json& params) {
    if (method == "exit") {
        exit_ = true;
        return;
    }
    if (!initialized_ || shutdown_) return;
    if (method == "textDocument/didOpen") {
        const json& document = params.at("textDocument");
        std::string uri = document.at("uri").get<std::string>();
        auto path = uri_to_path(uri);
        if (!path) return;
        std::string body = text_of(document.at("text"));
        drop_analyses_reading(*path);
        documents_.open(*path, uri, std::move(body), version_of(document));
        changed_.insert(*path);
    } else if (method == "textDocument/didChange") {
        std::string uri = params.at("textDocument").at("uri").get<std::string>();
        int version = version_of(params.at("textDocument"));
        auto path = uri_to_path(uri);
        if (!path || !documents_.find(*path)) return;
        changed_.insert(*path);  // also when a bad change below stops the rest
        drop_analyses_reading(*path);  // so that the text is edited in place
        for (const json& change : params.at("contentChanges")) {
            TextChange c;
            c.text = text_of(change.at("text"));
            if (change.contains("range")) {
                c.whole = false;
                const json& range = change["range"];
                c.start = position_in(range.at("start"));
                c.end = position_in(range.at("end"));
            }
            documents_.change(*path, c, version);
        }
    } else if (method == "textDocument/didClose") {
        auto path = uri_to_path(params.at("textDocument").at("uri").get<std::string>());
        if (!path) return;
        drop_analyses_reading(*path);
        documents_.close(*path);
        changed_.insert(*path);
    } else if (method == "textDocument/didSave") {
        // What can see the saved file: its own analysis and those that read it.
        if (auto path = uri_to_path(params.at("textDocument").at("uri").get<std::string>())) changed_.insert(*path);
    } else if (method == "workspace/didChangeWatchedFiles") {
        // A changed or deleted file concerns those that read it; a new one
        // may be found by any INCLUDE that found none or another.
        const json* changes = params.contains("changes") && params["changes"].is_array() ? &params["changes"] : nullptr;
        if (!changes) everything_changed_ = true;
        else
            for (const json& change : *changes) {
                auto path = change.contains("uri") && change["uri"].is_string() ? uri_to_path(change["uri"].get<std::string>())
                                                                              : std::nullopt;
                if (!path || change.value("type", 1) == 1) everything_changed_ = true;
                else changed_.insert(*path);
            }
    }
    // Other notifications ($/cancelRequest, initialized, ...) need nothing.
}

void Server::add_analysis(const std::string& root) {
    std::unique_ptr<Analysis> analysis = analyze_document(root, documents_, settings_);
    // Its lists, made once: each distinct message once, at most so many.
    std::map<std::string, DiagnosticList> lists;
    lists[root];
    for (const Diagnostic& d : analysis->diagnostics) {
        // What the item is made of, as its key.
        std::string key = d.text;
        for (const std::string* part : {&d.macro, &d.related_file}) key.append(1, '\0').append(*part);
        for (std::int32_t n : {d.line, d.column, d.end_column, d.macro_line, d.related_line, static_cast<std::int32_t>(d.severity)})
            key.append(1, '\0').append(std::to_string(n));
        lists[d.file.empty() ? root : d.file].add(key, d.severity == Severity::warning ? 2 : 1,
                                                   [&] { return lsp_diagnostic(*analysis, d); });
    }
    for (const auto& [path, dropped] : analysis->dropped) lists[path].add_dropped(dropped.count, dropped.errors ? 1 : 2);
    for (auto& [path, list] : lists) {
        analysis->published[path] = std::move(list).finish();
        publishers_[path].insert(root);
        dirty_.insert(path);
    }
    for (const auto& entry : analysis->maps) readers_[entry.first].insert(root);
    analyses_[root] = std::move(analysis);
}

void Server::erase_analysis(const std::string& root) {
    auto found = analyses_.find(root);
    if (found == analyses_.end()) return;
    auto unfile = [&](std::map<std::string, std::set<std::string>>& index, const std::string& path) {
        auto entry = index.find(path);
        if (entry == index.end()) return;
        entry->second.erase(root);
        if (entry->second.empty()) index.erase(entry);
    };
    for (const auto& entry : found->second->maps) {
        unfile(readers_, entry.first);
        candidates_.insert(entry.first);  // an .inc it read may stand alone now
    }
    for (const auto& entry : found->second->published) {
        unfile(publishers_, entry.first);
        dirty_.insert(entry.first);
    }
    candidates_.insert(root);
    analyses_.erase(found);
}

void Server::drop_analyses_reading(const std::string& path) {
    std::set<std::string> roots;
    if (analyses_.count(path)) roots.insert(path);
    if (auto readers = readers_.find(path); readers != readers_.end()) roots.insert(readers->second.begin(), readers->second.end());
    for (const std::string& root : roots) erase_analysis(root);
}

bool Server::read_by_a_root(const std::string& path) const {
    auto readers = readers_.find(path);
    if (readers == readers_.end()) return false;
    return std::any_of(readers->second.begin(), readers->second.end(), [](const std::string& root) { return !is_include_file(root); });
}

json Server::list_of(const std::string& path) const {
    auto roots = publishers_.find(path);
    if (roots == publishers_.end() || roots->second.empty()) return nullptr;
    if (roots->second.size() == 1) return analyses_.at(*roots->second.begin())->published.at(path);
    DiagnosticList merged;
    for (const std::string& root : roots->second)
        for (const json& item : analyses_.at(root)->published.at(path)) merged.add(item);
    return std::move(merged).finish();
}

// Each open document that is no .inc file is the root of an analysis; an
// open .inc file that no root reads is analysed on its own. An analysis is
// redone when a file it read has changed. Only what a change touches is
// looked at: the analyses that read a changed file, the documents they
// and the changed ones are, and the lists of the files they have messages for.
void Server::refresh() {
    std::set<std::string> stale;
    if (everything_changed_) {
        for (const auto& entry : analyses_) stale.insert(entry.first);
        for (const auto& entry : documents_.all()) candidates_.insert(entry.first);
    }
    for (const std::string& path : changed_) {
        if (analyses_.count(path)) stale.insert(path);
        if (auto readers = readers_.find(path); readers != readers_.end()) stale.insert(readers->second.begin(), readers->second.end());
        candidates_.insert(path);
    }
    for (const std::string& root : stale) erase_analysis(root);

    std::set<std::string> candidates = std::move(candidates_);
    candidates_.clear();
    std::set<std::string> new_roots;
    for (const std::string& path : candidates)
        if (!is_include_file(path) && documents_.find(path) && !analyses_.count(path)) {
            add_analysis(path);
            new_roots.insert(path);
        }
    // An .inc analysed on its own that a root now reads gives way to it.
    for (const std::string& root : new_roots)
        for (const auto& entry : analyses_.at(root)->maps)
            if (is_include_file(entry.first) && analyses_.count(entry.first)) erase_analysis(entry.first);
    candidates.merge(candidates_);
    candidates_.clear();
    for (const std::string& path : candidates)
        if (is_include_file(path) && documents_.find(path) && !analyses_.count(path) && !read_by_a_root(path))
            add_analysis(path);

    std::set<std::string> touched = std::move(dirty_);
    dirty_.clear();
    touched.insert(changed_.begin(), changed_.end());
    if (everything_changed_)
        for (const auto& entry : published_) touched.insert(entry.first);
    std::map<std::string, json> by_path;
    for (const std::string& path : touched) {
        json list = list_of(path);
        if (!list.is_null()) by_path[path] = std::move(list);
        else if (documents_.find(path)) by_path[path] = json::array();
    }
    publish(by_path, touched);
    changed_.clear();
    everything_changed_ = false;
}

// Sends the messages of every file whose messages differ from those last
// sent, and of every document just changed (its client waits for them).
void Server::publish(const std::map<std::string, json>& by_path, const std::set<std::string>& touched) {
    for (const auto& [path, diagnostics] : by_path) {
        auto old = published_.find(path);
        bool same = old != published_.end() && old->second == diagnostics;
        if (same && !changed_.count(path) && !everything_changed_) continue;
        if (old == published_.end() && diagnostics.empty() && !documents_.find(path)) continue;
        json params = {{"uri", path_to_uri(path)}, {"diagnostics", diagnostics}};
        if (const Document* document = documents_.find(path)) {
            params["uri"] = document->uri;
            params["version"] = document->version;
        }
        send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
        published_[path] = diagnostics;
    }
    // Files no longer read by any analysis: their messages are cleared.
    for (const std::string& path : touched) {
        if (by_path.count(path)) continue;
        auto old = published_.find(path);
        if (old == published_.end()) continue;
        if (!old->second.empty())
            send({{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", path_to_uri(path)}, {"diagnostics", json::array()}}}});
        published_.erase(old);
    }
}

}  // namespace tarvek::lsp
