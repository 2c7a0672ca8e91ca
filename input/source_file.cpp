#include "input/source_file.h"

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
