// Writing output files so that a failed or concurrent run never leaves a
// partial or mixed file behind.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvek {

// A file written under a temporary name beside its target and renamed into
// place when complete: the target is either replaced whole or left as it
// was, and two runs writing the same target each rename a complete file of
// their own. The temporary file is created exclusively under a fresh name
// (never through an existing name or a link planted there), in the
// directory of the target, so the rename stays within one file system.
//
// A target that is a symbolic link is written through: the file the link
// leads to is replaced and the link stays a link. A target that exists and
// is neither a regular file nor a directory (a device such as /dev/null, a
// pipe) is not replaced by a file: it is opened and written directly, when
// the content is complete.
class FileReplacement {
public:
    // Gives a candidate name for the temporary file, one call per attempt.
    using NameSource = std::function<std::string()>;

    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement() { discard(); }

    // Starts writing the file `path`. False when it can't be created (its
    // directory is missing or not writable, a link leads nowhere, ...).
    bool begin(const std::string& path, const NameSource& names = random_name);
    // Adds to the content. False when the data could not be written.
    bool write(std::string_view data);
    // Puts the complete file in place. False when that failed; the target
    // is then as it was before.
    bool commit();
    // Abandons the file; the target stays as it was.
    void discard();

    bool active() const { return active_; }

    // ".tarvek-" and 16 random hexadecimal digits: short, so that a target
    // whose name is near the length limit still gets a temporary file.
    static std::string random_name();

private:
    bool active_ = false;
    bool direct_ = false;    // written straight into an existing device or pipe
    bool failed_ = false;    // a write has failed
    int dir_fd_ = -1;        // the target's directory
    int fd_ = -1;            // the temporary file, or the device or pipe
    std::string temporary_;  // name in the directory
    std::string target_;     // name in the directory
    std::string pending_;    // content for a device or pipe, written at commit
};

// Whether the names `a` and `b` lead to the same file: the same device and
// inode when they exist, else the same name in the same directory (links
// followed). Devices such as /dev/null count as different files: writing
// two outputs there does no harm.
bool same_file(const std::string& a, const std::string& b);

// The same, for an input `existing` that must exist: false when it does not.
bool same_existing_file(const std::string& existing, const std::string& other);

}  // namespace tarvek
