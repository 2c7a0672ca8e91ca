// A fresh directory to run the whole program in, for tests that need more
// than a source and its INCLUDE files: links, devices, pipes, outputs that
// already exist, and files that must be looked at after the run.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace tarvek::test {

class ScratchDir {
public:
    ScratchDir() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("tarvek-scratch-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

    // The names in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) list.push_back(entry.path().filename());
        std::sort(list.begin(), list.end());
        return list;
    }

    struct Result {
        int status = 0;
        std::string messages;
    };

    // Runs tarvek with `args` in this directory.
    Result run(const std::vector<std::string>& args) const {
        Result result;
        std::FILE* err = std::tmpfile();
        std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        result.status = run_tarvek(args, err);
        std::filesystem::current_path(previous);
        std::rewind(err);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) result.messages.append(buffer, n);
        std::fclose(err);
        return result;
    }

private:
    std::filesystem::path path_;
};

}  // namespace tarvek::test
