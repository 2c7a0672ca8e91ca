// Buffered reading of one source file in line chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvek {

// The most bytes read from one source file. Far beyond any real source,
// it stops a pipe that never ends and a pseudo-file that pours out data
// (/proc/self/pagemap yields some 180 GB) in about a second.
constexpr std::uint64_t MAX_SOURCE_FILE_BYTES = std::uint64_t{1} << 30;

class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() { close(); }

    // Why reading stopped before the end of the file.
    enum class Cut {
        none,
        beyond_size,   // a regular file yielded more than its size said (procfs, sysfs)
        beyond_limit,  // the file reached the bound given to open
    };

    // Opens a regular file or, with `pipes`, a pipe; false for anything
    // else. The name is opened once, without waiting (a pipe put in its
    // place meanwhile can't block), and judged by what was opened. At most
    // `max_bytes` are read, and from a regular file at most its size.
    bool open(const char* name, bool pipes = true, std::uint64_t max_bytes = MAX_SOURCE_FILE_BYTES);
    // Reads a copy of `text` as the file's content.
    void open_text(std::string_view text);
    // Reads `text` itself, which must stay as it is while the file is read;
    // `cut` tells why the text ends where it does.
    void open_view(std::string_view text, Cut cut = Cut::none);
    void close();

    // Copies the next chunk of the file into `out`: at most `max` characters,
    // stopping after a line feed, which is kept. A carriage return directly
    // before a line feed is dropped. Returns the number of characters stored
    // (no NUL is appended); 0 at the end of the file or after a read error.
    std::size_t read_chunk(char* out, std::size_t max);
    // Appends the rest of an opened file's bytes, as they are, to `out`.
    void read_all(std::string& out);

    // Why the file ended early (set once the end is reached), and the number
    // of bytes read up to there. take_cut() answers once, then none.
    Cut take_cut() {
        Cut cut = cut_;
        cut_ = Cut::none;
        return cut;
    }
    std::uint64_t bytes_read() const { return total_; }

private:
    bool refill();
    void start_text(std::string_view text, Cut cut);
    // Reads up to `max` bytes into `out` within the bound; 0 at the end.
    std::size_t read_bounded(char* out, std::size_t max);

    static constexpr std::size_t BUFFER_SIZE = 65536;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;  // owned text, or the read buffer
    const char* data_ = nullptr;      // what is read: buffer_ or a view
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bound_ = 0;     // bytes allowed from fd_
    std::uint64_t total_ = 0;     // bytes read from fd_ (or the view's size)
    Cut over_bound_ = Cut::none;  // what passing bound_ means
    Cut cut_ = Cut::none;
};

}  // namespace tarvek
