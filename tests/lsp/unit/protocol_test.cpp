// Reading a message's body: the calls the server handles, the responses it
// ignores, and the error answering each malformed message.
#include <gtest/gtest.h>

#include <string>

#include "lsp/protocol.h"

namespace tarvek::lsp {
namespace {

TEST(Protocol, ReadMessage) {
    using Kind = IncomingMessage::Kind;
    // Only the id, method and params of calls are compared, and only the id of responses. For a
    // malformed body, id and method describe the error that must be returned.
    struct Case {
        const char* body;
        Kind kind;
        const char* id;      // as JSON; the error's id for a malformed message
        const char* method;  // of a call; the error message of a malformed one
        const char* params;  // of a call, as JSON
        int code = 0;        // of the error
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})", Kind::call, "1", "shutdown", "{}"},
        {R"({"jsonrpc":"2.0","id":"a","method":"m","params":[1]})", Kind::call, "\"a\"", "m", "[1]"},
        {R"({"jsonrpc":"2.0","method":"exit","params":null})", Kind::call, "null", "exit", "{}"},
        {R"({"jsonrpc":"2.0","id":3,"result":null})", Kind::response, "3", "", "null"},
        {R"({"jsonrpc":"2.0","id":3,"error":{"code":1}})", Kind::response, "3", "", "null"},
        {R"({"jsonrpc":"2.0","id":1,"method")", Kind::malformed, "null", "the message is not valid JSON", "",
         PARSE_ERROR},
        {R"([1])", Kind::malformed, "null", "a message must be a JSON object", "", INVALID_REQUEST},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"m"})", Kind::malformed, "null", "the id must be an integer or a string",
         "", INVALID_REQUEST},
        {R"({"jsonrpc":"2.0","id":2})", Kind::malformed, "2", "a request needs a method name", "", INVALID_REQUEST},
        {R"({"jsonrpc":"2.0","method":7})", Kind::malformed, "null", "a request needs a method name", "",
         INVALID_REQUEST},
        {R"({"jsonrpc":"1.0","id":2,"method":"m"})", Kind::malformed, "2", "jsonrpc must be \"2.0\"", "",
         INVALID_REQUEST},
        {R"({"id":2,"method":"m"})", Kind::malformed, "2", "jsonrpc must be \"2.0\"", "", INVALID_REQUEST},
        {R"({"jsonrpc":"2.0","id":2,"method":"m","params":5})", Kind::malformed, "2",
         "params must be an object or an array", "", INVALID_REQUEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        IncomingMessage message = read_message(c.body);
        ASSERT_EQ(message.kind, c.kind);
        if (c.kind == Kind::malformed) {
            // The whole error reply is compared. An unusable id such as 1.5 gives a null id, while
            // a valid id such as 2 is kept even when another field is wrong.
            EXPECT_EQ(message.error, error_message(json::parse(c.id), c.code, c.method));
            continue;
        }
        // A message without an id, like "exit", reads as a call with a null id. A null params
        // reads as {}.
        EXPECT_EQ(message.id, json::parse(c.id));
        if (c.kind == Kind::call) {
            // A call carries an id exactly when the id is not null.
            EXPECT_EQ(message.has_id, !message.id.is_null());
            EXPECT_EQ(message.method, c.method);
            EXPECT_EQ(message.params, json::parse(c.params));
        }
    }
}

TEST(Protocol, PositionsAndVersions) {
    // The rows show that a line up to 2147483647 is accepted, while one past it, a negative
    // number, a fraction or a string throws ProtocolError.
    struct Case {
        const char* position;
        int line, character;  // -1: an InvalidParams error
    } positions[] = {
        {R"({"line":0,"character":0})", 0, 0},
        {R"({"line":2147483647,"character":5})", 2147483647, 5},
        {R"({"line":2147483648,"character":5})", -1, -1},
        {R"({"line":-1,"character":5})", -1, -1},
        {R"({"line":1.5,"character":5})", -1, -1},
        {R"({"line":"1","character":5})", -1, -1},
    };
    for (const Case& c : positions) {
        SCOPED_TRACE(c.position);
        if (c.line < 0) {
            EXPECT_THROW(position_in(json::parse(c.position)), ProtocolError);
            continue;
        }
        Position p = position_in(json::parse(c.position));
        EXPECT_EQ(p.line, c.line);
        EXPECT_EQ(p.character, c.character);
    }
    struct Version {
        const char* document;
        int version;
    } versions[] = {
        {R"({"version":7})", 7},           {R"({"version":-3})", -3}, {R"({})", 0},
        {R"({"version":"7"})", 0},         {R"({"version":2.5})", 0}, {R"({"version":4294967296})", 0},
        {R"({"version":-2147483649})", 0},
    };
    // The version is 0 when missing, not an integer, or outside the signed 32-bit range. A
    // negative value inside the range is kept as it is.
    for (const Version& v : versions) EXPECT_EQ(version_of(json::parse(v.document)), v.version) << v.document;
}

}  // namespace
}  // namespace tarvek::lsp
