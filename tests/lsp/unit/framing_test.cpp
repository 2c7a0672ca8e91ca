// The Content-Length framing: what a well-behaved client sends, and what a
// broken one does, read from a pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lsp/framing.h"

namespace tarvek::lsp {
namespace {

// One call's outcome: the status, and the body for a message or only the first 20 bytes of the
// complaint otherwise, so expectations can match a fixed prefix of each error text.
struct Read {
    MessageReader::Status status;
    std::string text;  // the body, or the start of the complaint
};

// Writes the whole input before reading anything, so the input must fit in the pipe's buffer or
// the write would block. Every status up to end_of_input is collected, and end_of_input itself is
// not recorded.
std::vector<Read> read_all(const std::string& input) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Closing the write end is what lets the reader see end of input after the last byte instead
    // of waiting for more.
    close(fds[1]);
    MessageReader reader(fds[0]);
    std::vector<Read> reads;
    for (;;) {
        std::string out;
        MessageReader::Status status = reader.read(out);
        if (status == MessageReader::Status::end_of_input) break;
        // For example, the error text "header without Content-Length…" is kept as "header without
        // Conte".
        reads.push_back({status, status == MessageReader::Status::message ? out : out.substr(0, 20)});
    }
    close(fds[0]);
    return reads;
}

using S = MessageReader::Status;

// Each expected list leaves out the final end_of_input. A body cut short yields nothing at all.
// After each bad header the reader recovers and still returns the next well-framed message.
TEST(Framing, Messages) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<Read> expected;
    } cases[] = {
        {"two messages", frame_message("{}") + frame_message("[1]"), {{S::message, "{}"}, {S::message, "[1]"}}},
        {"other headers, any case, LF only", "content-type: x\ncontent-length: 2\n\n{}", {{S::message, "{}"}}},
        {"an empty body", "Content-Length: 0\r\n\r\n", {{S::message, ""}}},
        {"a body cut short", "Content-Length: 10\r\n\r\n{}", {}},
        {"no length",
         "Content-Type: x\r\n\r\n" + frame_message("{}"),
         {{S::bad_header, "header without Conte"}, {S::message, "{}"}}},
        {"not a number",
         "Content-Length: 1x\r\n\r\n{}" + frame_message("[]"),
         {{S::bad_header, "malformed header: a "}, {S::message, "[]"}}},
        {"absurd",
         "Content-Length: 99999999999999999999999\r\n\r\n" + frame_message("[]"),
         {{S::bad_header, "Content-Length excee"}, {S::message, "[]"}}},
        {"beyond the limit",
         "Content-Length: " + std::to_string(MAX_MESSAGE_BYTES + 1) + "\r\n\r\n" + frame_message("[]"),
         {{S::bad_header, "Content-Length excee"}, {S::message, "[]"}}},
        {"two lengths that differ",
         "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}x" + frame_message("[]"),
         {{S::bad_header, "conflicting Content-"}, {S::message, "[]"}}},
        {"the same length twice", "Content-Length: 2\r\ncontent-length:2\r\n\r\n{}", {{S::message, "{}"}}},
        {"a body without a header: dropped", std::string("{\"a\":1}") + frame_message("[]"), {{S::message, "[]"}}},
        {"a line that is no header",
         "hello\r\n" + frame_message("[]"),
         {{S::bad_header, "malformed header: a "}, {S::message, "[]"}}},
    };
    for (const Case& c : cases) {
        std::vector<Read> reads = read_all(c.input);
        // The size is asserted before indexing, so a mismatch in one case ends the whole test
        // rather than reading past the end of reads.
        ASSERT_EQ(reads.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < reads.size(); i++) {
            EXPECT_EQ(reads[i].status, c.expected[i].status) << c.what << " #" << i;
            EXPECT_EQ(reads[i].text, c.expected[i].text) << c.what << " #" << i;
        }
    }
}

}  // namespace
}  // namespace tarvek::lsp
