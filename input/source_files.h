// Where the run's source and INCLUDE files come from. The reader opens
// every file through this seam: from disk unless the run is given another
// one, such as texts held in memory (tests, an editor's unsaved buffers).
#pragma once

#include <map>
#include <string>

#include "input/source_file.h"

namespace tarvek {

class SourceFiles {
public:
    virtual ~SourceFiles() = default;
    // Opens `name` for reading into `file`; false when it can't be opened.
    virtual bool open(const std::string& name, SourceFile& file) = 0;
};

// Files on disk, by the name as written (relative to the current directory).
class DiskFiles final : public SourceFiles {
public:
    bool open(const std::string& name, SourceFile& file) override { return file.open(name.c_str()); }
};

// Texts held in memory, by name; a name not held is looked up in
// `fallback` when there is one (disk files for what an editor has not
// opened), else it can't be opened.
class MemoryFiles final : public SourceFiles {
public:
    explicit MemoryFiles(SourceFiles* fallback = nullptr) : fallback_(fallback) {}

    void set(const std::string& name, std::string text) { texts_[name] = std::move(text); }
    void remove(const std::string& name) { texts_.erase(name); }

    bool open(const std::string& name, SourceFile& file) override {
        auto found = texts_.find(name);
        if (found != texts_.end()) {
            file.open_text(found->second);
            return true;
        }
        return fallback_ && fallback_->open(name, file);
    }

private:
    std::map<std::string, std::string> texts_;
    SourceFiles* fallback_;
};

}  // namespace tarvek
