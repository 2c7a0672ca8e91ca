#include "input/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvek {

namespace {

// Source text comes from regular files and, where the caller allows them,
// pipes. A device (/dev/zero never ends, a terminal waits for typing), a
// directory or a socket is no source, and is not even opened when its name
// shows what it is.
bool readable_kind(const struct stat& status, bool pipes) {
    return S_ISREG(status.st_mode) || (pipes && S_ISFIFO(status.st_mode));
}

}  // namespace

bool SourceFile::open(const char* name, bool pipes, std::uint64_t max_bytes) {
    close();
    struct stat status;
    bool named_pipe = false;
    if (::stat(name, &status) == 0) {
        if (!readable_kind(status, pipes)) return false;
        named_pipe = S_ISFIFO(status.st_mode);
    }
    // A pipe the caller named and allows is opened as asked for: waiting for
    // its writer is what reading it means. Anything else is opened without
    // waiting, so that a pipe renamed over the file since can't block.
    fd_ = ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | (named_pipe ? 0 : O_NONBLOCK));
    if (fd_ < 0) return false;
    if (::fstat(fd_, &status) != 0 || !readable_kind(status, pipes)) {
        close();
        return false;
    }
    if (!named_pipe) {
        int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            close();
            return false;
        }
    }
    // A regular file is read up to its size: a pseudo-file that says 0 (or
    // 4096) and pours out more is stopped there.
    bound_ = max_bytes;
    over_bound_ = Cut::beyond_limit;
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) <= max_bytes) {
        bound_ = static_cast<std::uint64_t>(status.st_size);
        over_bound_ = Cut::beyond_size;
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(BUFFER_SIZE);
    data_ = buffer_.get();
    pos_ = end_ = 0;
    total_ = 0;
    cut_ = Cut::none;
    return true;
}

void SourceFile::open_text(std::string_view text) {
    close();
    buffer_ = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(buffer_.get(), text.data(), text.size());
    start_text(std::string_view(buffer_.get(), text.size()), Cut::none);
}

void SourceFile::open_view(std::string_view text, Cut cut) {
    close();
    start_text(text, cut);
}

void SourceFile::start_text(std::string_view text, Cut cut) {
    data_ = text.data();
    pos_ = 0;
    end_ = text.size();
    total_ = text.size();
    cut_ = Cut::none;
    over_bound_ = cut;
}

void SourceFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.reset();
    data_ = nullptr;
    pos_ = end_ = 0;
    over_bound_ = Cut::none;
}

// The file's bytes, never more than the bound; the first byte past it ends
// the file and records why.
std::size_t SourceFile::read_bounded(char* out, std::size_t max) {
    while (fd_ >= 0) {
        // Whole blocks even near the bound (pagemap refuses reads of other
        // sizes); what lies past the bound is dropped below.
        ssize_t n = ::read(fd_, out, max);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error: the end as well
        auto got = static_cast<std::uint64_t>(n);
        if (total_ + got <= bound_) {
            total_ += got;
            return static_cast<std::size_t>(got);
        }
        got = bound_ - total_;
        total_ = bound_;
        cut_ = over_bound_;
        over_bound_ = Cut::none;
        ::close(fd_);
        fd_ = -1;
        return static_cast<std::size_t>(got);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    over_bound_ = Cut::none;
    return 0;
}

bool SourceFile::refill() {
    if (fd_ < 0) {
        // A text given whole has no more; it may have been cut short before.
        if (over_bound_ != Cut::none) cut_ = over_bound_;
        over_bound_ = Cut::none;
        return false;
    }
    pos_ = 0;
    end_ = read_bounded(buffer_.get(), BUFFER_SIZE);
    return end_ > 0;
}

void SourceFile::read_all(std::string& out) {
    out.append(data_ + pos_, end_ - pos_);
    pos_ = end_;
    // Room for the whole of a regular file at once; a pipe grows as it comes.
    if (fd_ >= 0 && over_bound_ == Cut::beyond_size)
        out.reserve(out.size() + static_cast<std::size_t>(bound_ - total_) + 1);
    char chunk[65536];
    while (std::size_t n = read_bounded(chunk, sizeof chunk)) out.append(chunk, n);
}

std::size_t SourceFile::read_chunk(char* out, std::size_t max) {
    std::size_t n = 0;
    while (n < max) {
        if (pos_ == end_ && !refill()) break;
        const char* start = data_ + pos_;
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
        if (pos_ < end_ && data_[pos_] == '\n') continue;  // CR LF reads as LF
        out[n++] = '\r';
    }
    return n;
}

}  // namespace tarvek
