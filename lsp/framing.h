// JSON-RPC messages over a byte stream, framed as the Language Server
// Protocol frames them: header lines ("Content-Length: N"), an empty line,
// then N bytes of JSON.
#pragma once

#include <cstddef>
#include <string>

namespace tarvek::lsp {

// Messages larger than this are refused unread: no editor sends a source
// this big, and a wrong length must not make the server allocate it.
constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t{64} << 20;

class MessageReader {
public:
    explicit MessageReader(int fd) : fd_(fd) {}

    enum class Status {
        message,       // `out` holds the body
        bad_header,    // no usable Content-Length; `out` says why; the next header is looked for
        end_of_input,  // the stream has ended (or failed)
    };

    Status read(std::string& out);

    // Whether a byte can be had without waiting: buffered, or ready on the
    // stream. The server analyses changed documents when input is idle.
    bool input_pending();

private:
    bool fill();  // reads more into the buffer; false at the end of input
    bool read_line(std::string& line);
    // Passes over input up to the next Content-Length line, read into `first`.
    bool resynchronize(std::string& first);

    int fd_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool skip_to_header_ = false;
};

// The message with its header, as written to the stream.
std::string frame_message(const std::string& body);

}  // namespace tarvek::lsp
