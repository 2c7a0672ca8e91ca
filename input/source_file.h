// Buffered reading of one source file in line chunks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace tarvek {

class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() { close(); }

    // Opens a regular file or a pipe; false for anything else.
    bool open(const char* name);
    // Reads a copy of `text` as the file's content.
    void open_text(std::string_view text);
    void close();

    // Copies the next chunk of the file into `out`: at most `max` characters,
    // stopping after a line feed, which is kept. A carriage return directly
    // before a line feed is dropped. Returns the number of characters stored
    // (no NUL is appended); 0 at the end of the file or after a read error.
    std::size_t read_chunk(char* out, std::size_t max);

private:
    bool refill();

    static constexpr std::size_t BUFFER_SIZE = 16384;
    std::FILE* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

}  // namespace tarvek
