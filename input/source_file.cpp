#include "input/source_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace tarvek {

namespace {

// Source text comes from regular files and pipes. A device (/dev/zero
// never ends, a terminal waits for typing), a directory or a socket is no
// source, and is not even opened when its name shows what it is.
bool readable_kind(const struct stat& status) { return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode); }

}  // namespace

bool SourceFile::open(const char* name) {
    struct stat status;
    if (::stat(name, &status) == 0 && !readable_kind(status)) return false;
    stream_ = std::fopen(name, "rb");
    if (!stream_) return false;
    // The name may have been given to another file meanwhile.
    if (::fstat(fileno(stream_), &status) != 0 || !readable_kind(status)) {
        close();
        return false;
    }
    buffer_ = std::make_unique<char[]>(BUFFER_SIZE);
    pos_ = end_ = 0;
    return true;
}

void SourceFile::open_text(std::string_view text) {
    close();
    buffer_ = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(buffer_.get(), text.data(), text.size());
    pos_ = 0;
    end_ = text.size();
}

void SourceFile::close() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
}

bool SourceFile::refill() {
    pos_ = 0;
    end_ = stream_ ? std::fread(buffer_.get(), 1, BUFFER_SIZE, stream_) : 0;
    return end_ > 0;
}

std::size_t SourceFile::read_chunk(char* out, std::size_t max) {
    std::size_t n = 0;
    while (n < max) {
        if (pos_ == end_ && !refill()) break;
        const char* start = buffer_.get() + pos_;
        std::size_t available = std::min(end_ - pos_, max - n);
        if (const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', available))) {
            auto length = static_cast<std::size_t>(line_feed - start);
            pos_ += length + 1;
            if (length > 0 && start[length - 1] == '\r') length--;  // CR LF reads as LF
            std::memcpy(out + n, start, length);
            n += length;
            out[n++] = '\n';
            break;
        }
        // No line feed in this stretch. A carriage return at its end is kept
        // or dropped by the character after it, which may come with the
        // next block.
        std::size_t take = start[available - 1] == '\r' ? available - 1 : available;
        std::memcpy(out + n, start, take);
        n += take;
        pos_ += take;
        if (take == available) continue;
        pos_++;
        if (pos_ == end_) refill();
        if (pos_ < end_ && buffer_[pos_] == '\n') continue;  // CR LF reads as LF
        out[n++] = '\r';
    }
    return n;
}

}  // namespace tarvek
