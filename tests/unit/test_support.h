// In-process assembly for unit tests: reads a source (and include files)
// from memory, runs the assembler with the given options, and returns the
// exit status, the messages and the files it wrote.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "input/source_files.h"
#include "pass/run.h"

namespace tarvek::test {

struct Assembly {
    int status = 0;
    std::string messages;  // standard error
    std::string hex;       // t.hex, empty when not written
    std::string listing;   // t.lst when -l was given
    bool hex_written = false;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Assembles `source` as t.asm, with `options` before its name on the command
// line, into `run`, whose state the caller may then inspect. The source and
// `files` are read from memory (other names from disk); the object file and
// the listing are written to a scratch directory. The exit status, the
// messages, the object file and the listing go to `result`.
inline void assemble_into(Run& run, Assembly& result, const std::string& source,
                          const std::vector<std::string>& options = {},
                          const std::map<std::string, std::string>& files = {}) {
    namespace fs = std::filesystem;
    static int counter = 0;
    fs::path dir =
        fs::temp_directory_path() / ("tarvek-unit-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    DiskFiles disk;
    MemoryFiles memory(&disk);
    memory.set("t.asm", source);
    for (const auto& [name, text] : files) memory.set(name, text);
    run.files = &memory;
    // The register files shipped with tarvek, as the program finds them.
    run.shipped_include_dirs = {std::string(TARVEK_SOURCE_DIR) + "/include"};

    std::vector<std::string> args = options;
    args.push_back("t.asm");
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* err = open_memstream(&text, &length);
    run.err_stream = err;
    if (parse_command_line(args, run, err)) {
        // The outputs go to the scratch directory, under the names derived.
        run.object_name = (dir / run.object_name).string();
        if (run.listing_requested) run.listing_name = (dir / run.listing_name).string();
        result.status = assemble(run, "Thu Jan  1 00:00:00 1970\n");
    } else {
        result.status = 1;
    }
    std::fclose(err);
    result.messages.assign(text, length);
    std::free(text);
    run.err_stream = stderr;
    run.files = nullptr;
    result.hex_written = fs::exists(dir / "t.hex");
    result.hex = slurp(dir / "t.hex");
    result.listing = slurp(dir / "t.lst");
    fs::remove_all(dir);
}

// The same with a run of its own.
inline Assembly assemble_text(const std::string& source, const std::vector<std::string>& options = {},
                              const std::map<std::string, std::string>& files = {}) {
    Run run;
    Assembly result;
    assemble_into(run, result, source, options, files);
    return result;
}

// The program words of an INHX8M file, by word address.
inline std::map<unsigned, unsigned> hex_words(const std::string& hex) {
    std::map<unsigned, unsigned> words;
    std::istringstream in(hex);
    std::string line;
    unsigned segment = 0;  // INHX32: the upper 16 bits of the byte address
    while (std::getline(in, line)) {
        if (line.size() >= 15 && line[0] == ':' && line.substr(7, 2) == "04") {
            segment = std::stoul(line.substr(9, 4), nullptr, 16) << 16;
            continue;
        }
        if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00") continue;
        unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
        unsigned address = segment + std::stoul(line.substr(3, 4), nullptr, 16);
        for (unsigned i = 0; i + 1 < count; i += 2) {
            unsigned low = std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16);
            unsigned high = std::stoul(line.substr(11 + 2 * i, 2), nullptr, 16);
            words[(address + i) / 2] = (high << 8) | low;
        }
    }
    return words;
}

}  // namespace tarvek::test
