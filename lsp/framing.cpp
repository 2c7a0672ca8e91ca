#include "lsp/framing.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/text.h"

namespace tarvek::lsp {

namespace {

constexpr std::size_t MAX_HEADER_LINE = 4096;
constexpr char LENGTH_FIELD[] = "content-length:";

// The value of a Content-Length line: decimal digits between optional
// blanks; false for anything else or a number beyond `limit`.
bool parse_length(const std::string& line, std::size_t& length, bool& too_big) {
    std::size_t i = std::strlen(LENGTH_FIELD);
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    std::size_t digits = 0;
    length = 0;
    too_big = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++, digits++) {
        if (length > MAX_MESSAGE_BYTES)
            too_big = true;
        else
            length = length * 10 + static_cast<std::size_t>(line[i] - '0');
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (digits == 0 || i != line.size()) return false;
    if (length > MAX_MESSAGE_BYTES) too_big = true;
    return true;
}

}  // namespace

bool MessageReader::fill() {
    if (pos_ > 0 && (pos_ == buffer_.size() || pos_ > (std::size_t{1} << 20))) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

bool MessageReader::input_pending() {
    if (pos_ < buffer_.size()) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// A header line without its CR LF (or LF). An overlong line is cut at the
// limit; the rest reads as further lines, which then fail as headers.
bool MessageReader::read_line(std::string& line) {
    line.clear();
    for (;;) {
        while (pos_ < buffer_.size()) {
            char c = buffer_[pos_++];
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            line += c;
            if (line.size() > MAX_HEADER_LINE) return true;
        }
        if (!fill()) return false;
    }
}

// The line may begin with the rest of a body whose header was refused (a
// body has no line feed of its own): the header is looked for anywhere in it.
bool MessageReader::resynchronize(std::string& first) {
    for (;;) {
        if (!read_line(first)) return false;
        std::size_t at = lower(first).find(LENGTH_FIELD);
        if (at != std::string::npos) {
            first.erase(0, at);
            return true;
        }
    }
}

MessageReader::Status MessageReader::read(std::string& out) {
    out.clear();
    std::string line;
    bool have_length = false, too_big = false, bad = false, conflict = false;
    std::size_t length = 0;
    bool any = false;
    bool resumed = false;
    if (skip_to_header_) {
        skip_to_header_ = false;
        if (!resynchronize(line)) return Status::end_of_input;
        resumed = true;
    }
    for (;;) {
        if (!resumed && !read_line(line)) return Status::end_of_input;
        resumed = false;
        if (line.empty()) {
            if (!any) continue;  // blank lines between messages
            break;
        }
        any = true;
        // Bytes before the header (the rest of a body whose length was
        // wrong, which has no line feed of its own) are dropped.
        if (std::size_t at = lower(line).find(LENGTH_FIELD); at != std::string::npos && at > 0) line.erase(0, at);
        if (starts_with_ignoring_case(line, LENGTH_FIELD)) {
            // A second Content-Length must say the same: which one to
            // believe is no guess to make.
            std::size_t earlier = length;
            bool earlier_too_big = too_big;
            if (!parse_length(line, length, too_big))
                bad = true;
            else if (have_length && (length != earlier || too_big != earlier_too_big))
                conflict = true;
            have_length = true;
        } else if (line.find(':') == std::string::npos) {
            bad = true;  // not a header at all: the body of a message whose header was lost
            break;
        }
    }
    if (bad || !have_length || too_big || conflict) {
        skip_to_header_ = true;
        if (conflict)
            out = "conflicting Content-Length headers";
        else if (too_big)
            out = "Content-Length exceeds the limit of " + std::to_string(MAX_MESSAGE_BYTES) + " bytes";
        else if (bad)
            out = "malformed header: a Content-Length of decimal digits is required";
        else
            out = "header without Content-Length";
        return Status::bad_header;
    }
    while (buffer_.size() - pos_ < length)
        if (!fill()) return Status::end_of_input;
    out.assign(buffer_, pos_, length);
    pos_ += length;
    return Status::message;
}

std::string frame_message(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace tarvek::lsp
