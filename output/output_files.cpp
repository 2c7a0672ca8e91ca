#include "output/output_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace tarvek {

namespace {

// Beyond this many links in a row the name is taken as a loop, as the
// system does.
constexpr int MAX_LINK_HOPS = 40;
// Temporary names tried before giving up. Each is new and random, so more
// than one is needed only when someone is planting names on purpose.
constexpr int MAX_NAME_ATTEMPTS = 100;

std::pair<std::string, std::string> split_directory(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Follows `path` while it names a symbolic link, to the name of the file
// the links lead to, which need not exist. None for a loop or an
// unreadable link.
std::optional<std::string> resolve_links(std::string path) {
    for (int hop = 0; hop <= MAX_LINK_HOPS; hop++) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string target(256, '\0');
        for (;;) {
            ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0) return std::nullopt;
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(2 * target.size());
        }
        if (target.empty()) return std::nullopt;
        if (target[0] != '/') {
            std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = std::move(target);
    }
    return std::nullopt;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::uint64_t next_random() {
    // Seeded once from the system, then a SplitMix64 sequence; the process
    // id keeps two processes seeded alike (no random source) apart.
    static std::atomic<std::uint64_t> state = [] {
        std::uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return seed ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    }();
    std::uint64_t z = state.fetch_add(0x9E3779B97F4A7C15u) + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

}  // namespace

std::string FileReplacement::random_name() {
    std::uint64_t bits = next_random();
    std::string name = ".tarvek-";
    for (int i = 60; i >= 0; i -= 4) name += "0123456789abcdef"[(bits >> i) & 0xF];
    return name;
}

bool FileReplacement::begin(const std::string& path, const NameSource& names) {
    discard();
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return false;
        direct_ = true;
        active_ = true;
        return true;
    }

    std::optional<std::string> target = resolve_links(path);
    if (!target) return false;
    auto [directory, name] = split_directory(*target);
    if (name.empty()) return false;
    dir_fd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return false;
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; attempt++) {
        std::string candidate = names();
        // O_EXCL: a name that exists, a planted link included, is never
        // opened; the next candidate is tried.
        fd_ = ::openat(dir_fd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = std::move(candidate);
            target_ = std::move(name);
            active_ = true;
            return true;
        }
        if (errno != EEXIST) break;
    }
    ::close(dir_fd_);
    dir_fd_ = -1;
    return false;
}

bool FileReplacement::write(std::string_view data) {
    if (!active_ || failed_) return false;
    if (direct_)
        pending_.append(data);
    else
        failed_ = !write_all(fd_, data);
    return !failed_;
}

bool FileReplacement::commit() {
    if (!active_) return false;
    bool written = !failed_;
    if (direct_) written = write_all(fd_, pending_) && written;
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) written = false;
    if (!direct_ && written) written = ::renameat(dir_fd_, temporary_.c_str(), dir_fd_, target_.c_str()) == 0;
    if (!written || direct_) {
        discard();
    } else {
        ::close(dir_fd_);
        dir_fd_ = -1;
        active_ = false;
    }
    return written;
}

void FileReplacement::discard() {
    if (fd_ >= 0) ::close(fd_);
    if (dir_fd_ >= 0) {
        if (!temporary_.empty()) ::unlinkat(dir_fd_, temporary_.c_str(), 0);
        ::close(dir_fd_);
    }
    fd_ = dir_fd_ = -1;
    temporary_.clear();
    target_.clear();
    pending_.clear();
    active_ = direct_ = failed_ = false;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    bool a_exists = ::stat(a.c_str(), &sa) == 0;
    bool b_exists = ::stat(b.c_str(), &sb) == 0;
    if (a_exists || b_exists) {
        if (!a_exists || !b_exists) return false;
        if (S_ISCHR(sa.st_mode) || S_ISBLK(sa.st_mode)) return false;
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    // Neither exists yet: the same name in the same directory.
    std::optional<std::string> ra = resolve_links(a), rb = resolve_links(b);
    auto [da, na] = split_directory(ra ? *ra : a);
    auto [db, nb] = split_directory(rb ? *rb : b);
    if (na != nb) return false;
    struct stat dir_a, dir_b;
    if (::stat(da.c_str(), &dir_a) != 0 || ::stat(db.c_str(), &dir_b) != 0) return da == db;
    return dir_a.st_dev == dir_b.st_dev && dir_a.st_ino == dir_b.st_ino;
}

bool same_existing_file(const std::string& existing, const std::string& other) {
    struct stat status;
    return ::stat(existing.c_str(), &status) == 0 && same_file(existing, other);
}

}  // namespace tarvek
