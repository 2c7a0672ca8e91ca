// The fuzz targets' working directory: a fresh one under the temporary
// directory, entered, with two small files to INCLUDE, and removed when
// the process exits (a process that crashes leaves it behind).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarvek::fuzz {

inline std::string& work_directory() {
    static std::string name;
    return name;
}

constexpr std::size_t WORK_DIRECTORY_FILES = 2;

inline void remove_work_directory() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(ignored), ignored);
    fs::remove_all(work_directory(), ignored);
}

// `prefix` names the target, as in "tarvek-fuzz".
inline void enter_work_directory(const char* prefix) {
    namespace fs = std::filesystem;
    std::string name = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(name.data())) std::abort();
    work_directory() = name;
    std::atexit(remove_work_directory);
    fs::current_path(name);
    std::ofstream("a.inc") << "inc_a equ 1\n        movlw inc_a\n";
    std::ofstream("b.inc") << "m_b macro\n        nop\n        endm\n        include \"a.inc\"\n";
}

}  // namespace tarvek::fuzz
