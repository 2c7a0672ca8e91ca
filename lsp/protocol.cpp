/*
 * Turns the body of one incoming message into an IncomingMessage, and builds the JSON-RPC objects
 * that go back. read_message checks in a fixed order: valid JSON, an object, the id's type, a
 * method, jsonrpc "2.0", then the params' shape. The first check that fails decides the error. The
 * id is taken out before the method is looked at, so every later error is answered with the
 * caller's own id. The position readers throw INVALID_PARAMS, while version_of falls back to 0.
 */
#include "lsp/protocol.h"

#include <cstdint>

namespace tarvek::lsp {

namespace {

// A line or character number: a whole number from 0 to 2^31-1 (a float
// or a larger number would not convert to an int).
int position_number(const json& object, const char* key) {
    // A missing key makes at throw a json exception, which the server answers as invalid params.
    const json& value = object.at(key);
    // A non-negative integer is parsed as unsigned, so 3000000000 fails the upper bound, while a
    // negative one such as -1 fails the signed test.
    bool in_range =
        value.is_number_integer() &&
        (value.is_number_unsigned() ? value.get<std::uint64_t>() <= INT32_MAX
                                    : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= INT32_MAX);
    if (!in_range)
        throw ProtocolError{INVALID_PARAMS, std::string(key) + " must be a whole number from 0 to 2147483647"};
    return static_cast<int>(value.get<std::int64_t>());
}

IncomingMessage malformed(json id, int code, const std::string& text) {
    IncomingMessage out;
    out.kind = IncomingMessage::Kind::malformed;
    out.error = error_message(id, code, text);
    return out;
}

}  // namespace

IncomingMessage read_message(const std::string& body) {
    json message = json::parse(body, nullptr, false);
    // No id can be read from text that is not a JSON object, so these errors carry a null id.
    if (message.is_discarded()) return malformed(nullptr, PARSE_ERROR, "the message is not valid JSON");
    if (!message.is_object()) return malformed(nullptr, INVALID_REQUEST, "a message must be a JSON object");
    // The parts of the message are moved or looked at, never copied: a copy
    // of a value nested a million levels deep would recurse as deep and
    // overflow the stack (parsing and freeing one does not recurse).
    IncomingMessage out;
    out.has_id = message.contains("id");
    if (out.has_id) {
        json& given = message["id"];
        // An id such as 1.5 or true cannot be echoed back, so its error carries a null id.
        if (!given.is_number_integer() && !given.is_string())
            return malformed(nullptr, INVALID_REQUEST, "the id must be an integer or a string");
        out.id = std::move(given);
    }
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
        // An object with an id and a result or error but no method is the client's answer to a
        // request of the server's; it is returned as a response without the checks below.
        if (out.has_id && (message.contains("result") || message.contains("error"))) {
            out.kind = IncomingMessage::Kind::response;
            return out;
        }
        return malformed(std::move(out.id), INVALID_REQUEST, "a request needs a method name");
    }
    auto version = message.find("jsonrpc");
    if (version == message.end() || !version->is_string() || version->get_ref<const std::string&>() != "2.0")
        return malformed(std::move(out.id), INVALID_REQUEST, "jsonrpc must be \"2.0\"");
    // A missing or null params becomes an empty object, so methods can read it without a null
    // check.
    out.params =
        message.contains("params") && !message["params"].is_null() ? std::move(message["params"]) : json::object();
    if (!out.params.is_object() && !out.params.is_array())
        return malformed(std::move(out.id), INVALID_REQUEST, "params must be an object or an array");
    out.method = method->get<std::string>();
    return out;
}

json response_message(const json& id, const json& result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
}

json error_message(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json notification_message(const std::string& method, const json& params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
}

std::string message_text(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

Position position_in(const json& p) { return {position_number(p, "line"), position_number(p, "character")}; }

Position position_of(const json& params) { return position_in(params.at("position")); }

int version_of(const json& document) {
    auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer()) return 0;
    // A version outside the int range, such as 5000000000 or -3000000000, reads as 0, like a
    // missing or non-integer one.
    std::int64_t n =
        version->is_number_unsigned() && version->get<std::uint64_t>() > INT32_MAX ? 0 : version->get<std::int64_t>();
    return n < INT32_MIN || n > INT32_MAX ? 0 : static_cast<int>(n);
}

std::string text_of(const json& value) {
    if (!value.is_string()) throw ProtocolError{INVALID_PARAMS, "text must be a string"};
    return value.get<std::string>();
}

}  // namespace tarvek::lsp
