/*
 * Runs the language server's loop: run reads framed messages, and handle sorts each one with
 * read_message, passing requests to request and notifications to notification. Every reply goes
 * out through send. Document notifications edit the DocumentStore and only mark paths as changed
 * in the workspace. Analysis happens in safe_refresh, either when no input waits or inside
 * document_path before a request about a document is answered; the publisher sends the resulting
 * messages through this server's send. Three flags keep the lifecycle: initialize once, nothing
 * else before it, no requests after shutdown, and exit stops the loop.
 */
#include "lsp/server.h"

#include <new>

#include "codegen/devices.h"
#include "input/echo.h"
#include "lsp/features.h"
#include "lsp/syntax_choice.h"
#include "tarvek/version.h"

namespace tarvek::lsp {

Server::Server(int in_fd, std::FILE* out, std::vector<std::string> shipped_include_dirs) : reader_(in_fd), out_(out) {
    settings_.shipped_include_dirs = std::move(shipped_include_dirs);
}

int Server::run() {
    std::string body;
    while (!exit_) {
        // Changed documents are analysed when no more input waits, so that a
        // burst of changes costs one analysis.
        if (workspace_.has_changes() && !reader_.input_pending()) safe_refresh();
        MessageReader::Status status = reader_.read(body);
        if (status == MessageReader::Status::end_of_input) break;
        // A bad header leaves the reader's description in body; it is answered with a null id,
        // since no message could be read.
        if (status == MessageReader::Status::bad_header) {
            respond_error(nullptr, PARSE_ERROR, body);
            continue;
        }
        handle(body);
        // A failed write to the client ends the server with status 1 rather than serving on
        // unheard.
        if (std::ferror(out_)) return 1;
    }
    // An exit without a shutdown before it, or the end of input, gives status 1.
    return exit_ && shutdown_ ? 0 : 1;
}

void Server::send(const json& message) {
    std::string framed = frame_message(message_text(message));
    std::fwrite(framed.data(), 1, framed.size(), out_);
    std::fflush(out_);
}

void Server::respond_error(const json& id, int code, const std::string& message) {
    send(error_message(id, code, message));
}

void Server::handle(const std::string& body) {
    IncomingMessage message = read_message(body);
    // A malformed message gets its prepared error even when it had no id; a response to a request
    // of ours is dropped.
    if (message.kind == IncomingMessage::Kind::malformed) return send(message.error);
    if (message.kind == IncomingMessage::Kind::response) return;
    const std::string& name = message.method;
    const json& params = message.params;
    const json& id = message.id;
    bool has_id = message.has_id;
    // A notification that fails gets no answer. A request is answered with the error's code: a
    // ProtocolError's own, INVALID_PARAMS for a json exception from reading params with at or get,
    // or INTERNAL_ERROR when memory runs out.
    try {
        if (!has_id) {
            notification(name, params);
            return;
        }
        json result = request(name, params);
        send(response_message(id, result));
    } catch (const ProtocolError& error) {
        if (has_id) respond_error(id, error.code, error.message);
    } catch (const json::exception& error) {
        if (has_id) respond_error(id, INVALID_PARAMS, std::string("invalid params: ") + error.what());
    } catch (const std::bad_alloc&) {
        if (has_id) respond_error(id, INTERNAL_ERROR, "out of memory");
    }
}

json Server::initialize(const json& params) {
    // A second initialize is refused, and its options are not read again.
    if (initialized_) throw ProtocolError{INVALID_REQUEST, "initialize was sent twice"};
    initialized_ = true;
    if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
        const json& options = params["initializationOptions"];
        if (options.contains("device") && options["device"].is_string()) {
            std::string name = options["device"].get<std::string>();
            // An unknown device leaves no device set and is reported as a warning (message type
            // 2); initialization goes on.
            settings_.device = find_device_named(name);
            if (!settings_.device)
                send(notification_message("window/showMessage",
                                          {{"type", 2},
                                           {"message", "tarvek-lsp: unknown device '" + echo(name) + "'" +
                                                           close_devices_hint(without_pic_prefix(name))}}));
        }
        if (options.contains("syntax")) set_syntax(options["syntax"]);
        if (options.contains("includeDirs") && options["includeDirs"].is_array())
            for (const json& dir : options["includeDirs"])
                if (dir.is_string()) settings_.include_dirs.push_back(dir.get<std::string>());
    }
    // Sync kind 2 is incremental, which is why didChange handles ranged changes; saves carry no
    // text, since didSave only marks the file changed.
    json capabilities = {
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"hoverProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", json::array({"=", ","})}}},
    };
    return {{"capabilities", capabilities}, {"serverInfo", {{"name", "tarvek-lsp"}, {"version", TARVEK_VERSION}}}};
}

void Server::set_syntax(const json& value) {
    bool known = true;
    // syntax_setting reports through known whether the value was recognised; an unrecognised one
    // is reported as a warning, and settings_.syntax keeps what syntax_setting returned.
    settings_.syntax = syntax_setting(value, known);
    if (!known)
        send(notification_message("window/showMessage",
                                  {{"type", 2},
                                   {"message", "tarvek-lsp: unknown syntax " + value.dump() +
                                                   " (tarvek or microchip); each document's own guess"}}));
}

std::string Server::document_path(const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto path = uri_to_path(uri);
    // A URI that names no path, or a document that is not open, is refused. A pending refresh runs
    // here so that the analysis reflects every change received before this request.
    if (!path || !documents_.find(*path)) throw ProtocolError{INVALID_PARAMS, "document not open: " + uri};
    if (workspace_.has_changes()) safe_refresh();
    return *path;
}

// An analysis that fails (out of memory on a giant source) costs its
// results, not the server: the documents stay open, and the next change
// tries again.
void Server::safe_refresh() {
    try {
        publisher_.publish(workspace_.refresh());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvek-lsp: analysis failed: %s\n", error.what());
        workspace_.clear();
    }
}

json Server::request(const std::string& method, const json& params) {
    if (method == "initialize") return initialize(params);
    // Before initialize every other request is refused. After shutdown every request, including
    // another shutdown, is refused; shutdown itself answers null.
    if (!initialized_) throw ProtocolError{SERVER_NOT_INITIALIZED, "the server has not been initialized"};
    if (shutdown_) throw ProtocolError{INVALID_REQUEST, "the server is shutting down"};
    if (method == "shutdown") {
        shutdown_ = true;
        return nullptr;
    }
    const std::vector<std::string>& dirs = settings_.shipped_include_dirs;
    if (method == "textDocument/definition" || method == "textDocument/references" || method == "textDocument/hover" ||
        method == "textDocument/completion" || method == "textDocument/documentSymbol") {
        std::string path = document_path(params);
        const Analysis* analysis = workspace_.analysis_for(path);
        // documentSymbol needs no position, so it is answered before one is read.
        if (method == "textDocument/documentSymbol")
            return analysis ? document_symbols(*analysis, path) : json::array();
        Position position = position_of(params);
        // Without an analysis, references and completion answer an empty array, while definition
        // and hover answer null.
        if (!analysis)
            return method == "textDocument/references" || method == "textDocument/completion" ? json::array() : json();
        if (method == "textDocument/definition") return find_definition(*analysis, path, position);
        if (method == "textDocument/references") {
            // includeDeclaration counts as false when context or the flag is absent.
            bool declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
            return find_references(*analysis, path, position, declaration);
        }
        if (method == "textDocument/hover") return hover(*analysis, path, position, dirs);
        return completion(*analysis, path, position, dirs);
    }
    throw ProtocolError{METHOD_NOT_FOUND, "unknown method: " + method};
}

void Server::notification(const std::string& method, const json& params) {
    // exit is taken at any time, even before initialize; every other notification is ignored
    // before initialize and after shutdown.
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
        // Analyses reading the path are dropped before the store takes the new text, as for
        // didChange.
        workspace_.drop_analyses_reading(*path);
        documents_.open(*path, uri, std::move(body), version_of(document));
        workspace_.changed(*path);
    } else if (method == "textDocument/didChange") {
        std::string uri = params.at("textDocument").at("uri").get<std::string>();
        // The one version given is applied with each change in the list.
        int version = version_of(params.at("textDocument"));
        auto path = uri_to_path(uri);
        if (!path || !documents_.find(*path)) return;
        workspace_.changed(*path);                // also when a bad change below stops the rest
        workspace_.drop_analyses_reading(*path);  // so that the text is edited in place
        // Changes apply in order, each to the text the one before left. One with a range is marked
        // partial with its start and end. A bad one throws and leaves those before it applied.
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
        // Dropping its analyses, closing it and marking it changed lets the next refresh
        // reconsider the file's messages now that it is no longer open.
        workspace_.drop_analyses_reading(*path);
        documents_.close(*path);
        workspace_.changed(*path);
    } else if (method == "textDocument/didSave") {
        // What can see the saved file: its own analysis and those that read it.
        if (auto path = uri_to_path(params.at("textDocument").at("uri").get<std::string>())) workspace_.changed(*path);
    } else if (method == "workspace/didChangeConfiguration") {
        // {"settings": {"tarvek": {"syntax": ...}}}: every document may now
        // be read in another syntax.
        const json* tarvek = params.contains("settings") && params["settings"].is_object() &&
                                     params["settings"].contains("tarvek") && params["settings"]["tarvek"].is_object()
                                 ? &params["settings"]["tarvek"]
                                 : nullptr;
        if (!tarvek) return;
        std::optional<SyntaxName> before = settings_.syntax;
        // A settings object without a syntax passes null, the setting of each document's own
        // guess; only a real change of the syntax marks every document changed.
        set_syntax(tarvek->contains("syntax") ? (*tarvek)["syntax"] : json());
        if (settings_.syntax != before) workspace_.everything_changed();
    } else if (method == "workspace/didChangeWatchedFiles") {
        // A changed or deleted file concerns those that read it; a new one
        // may be found by any INCLUDE that found none or another.
        const json* changes = params.contains("changes") && params["changes"].is_array() ? &params["changes"] : nullptr;
        // Without a list of changes nothing can be narrowed, so everything is marked changed.
        if (!changes)
            workspace_.everything_changed();
        else
            for (const json& change : *changes) {
                auto path = change.contains("uri") && change["uri"].is_string()
                                ? uri_to_path(change["uri"].get<std::string>())
                                : std::nullopt;
                // Type 1 is a created file, and a missing type counts as one. A creation, or a URI
                // that names no path, marks everything changed; any other type marks just that
                // path.
                if (!path || change.value("type", 1) == 1)
                    workspace_.everything_changed();
                else
                    workspace_.changed(*path);
            }
    }
    // Other notifications ($/cancelRequest, initialized, ...) need nothing.
}

}  // namespace tarvek::lsp
