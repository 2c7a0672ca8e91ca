// The protocol's messages: JSON-RPC requests, responses and notifications,
// its error codes, and the parameters that several methods share, read as
// the server takes them. Nothing here knows what a method does.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lsp/text_map.h"

namespace tarvek::lsp {

using nlohmann::json;

// Error codes of JSON-RPC and the protocol.
enum ErrorCode {
    PARSE_ERROR = -32700,
    INVALID_REQUEST = -32600,
    METHOD_NOT_FOUND = -32601,
    INVALID_PARAMS = -32602,
    INTERNAL_ERROR = -32603,
    SERVER_NOT_INITIALIZED = -32002,
};

// Thrown by a method to answer its request with an error.
struct ProtocolError {
    int code;
    std::string message;
};

// What one message's body holds: a request or a notification (a call), a
// response to a request of ours, or something no call can be read from,
// with the error response it gets.
struct IncomingMessage {
    enum class Kind { call, response, malformed };
    Kind kind = Kind::call;
    bool has_id = false;  // a request; without an id, a notification
    json id = nullptr;
    std::string method;
    json params;  // an object or an array, an empty object when none came
    json error;   // the response to a malformed message
};

IncomingMessage read_message(const std::string& body);

json response_message(const json& id, const json& result);
json error_message(const json& id, int code, const std::string& message);
json notification_message(const std::string& method, const json& params);

// The body of a message as it goes out: text that is no UTF-8 is replaced,
// not refused.
std::string message_text(const json& message);

// Parameters several methods share. One that is not what it must be is
// an InvalidParams error, except a version, which is 0 then.
Position position_in(const json& position);  // a Position object
Position position_of(const json& params);    // the "position" of a request about a place
int version_of(const json& document);        // the "version" of a document
std::string text_of(const json& value);      // a string

}  // namespace tarvek::lsp
