#include "input/source_file.h"

#include <algorithm>
#include <cstring>

namespace tarvek {

bool SourceFile::open(const char* name) {
    stream_ = std::fopen(name, "rb");
    if (!stream_) return false;
    buffer_ = std::make_unique<char[]>(BUFFER_SIZE);
    pos_ = end_ = 0;
    return true;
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
        // Fast path: copy up to the line feed at once when the stretch holds
        // no carriage return.
        const char* start = buffer_.get() + pos_;
        std::size_t available = std::min(end_ - pos_, max - n);
        const char* line_feed = static_cast<const char*>(std::memchr(start, '\n', available));
        std::size_t take = line_feed ? static_cast<std::size_t>(line_feed - start) + 1 : available;
        if (!std::memchr(start, '\r', take)) {
            std::memcpy(out + n, start, take);
            n += take;
            pos_ += take;
            if (line_feed) break;
            continue;
        }
        char c = buffer_[pos_++];
        if (c == '\r') {
            if (pos_ == end_) refill();
            if (pos_ < end_ && buffer_[pos_] == '\n') continue;  // CR LF reads as LF
        }
        out[n++] = c;
        if (c == '\n') break;
    }
    return n;
}

}  // namespace tarvek
