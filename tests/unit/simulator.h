// gpsim, the GNU PIC simulator, as a test oracle: it loads an INHX8M file
// into a model of the processor, runs it from reset, and stops each time the
// program writes a chosen register, giving the cycle count and the
// register's value there. Every run is guarded by a timeout, so a program
// that never writes the register, or a script gpsim does not understand,
// ends the run instead of hanging the tests.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "test_support.h"

namespace tarvek::test {

inline bool program_installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `command` in `dir` with standard input empty; returns its exit status
// (124 when `timeout` stopped it) and leaves its output in `output`.
inline int run_in(const ScratchDir& dir, const std::string& command, std::string& output) {
    int status = std::system(("cd '" + dir.path().string() + "' && " + command + " </dev/null >out.txt 2>&1").c_str());
    output = slurp(dir / "out.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A tool's output for a failure message, cut short: after a script error
// gpsim may print a great deal before the timeout stops it.
inline std::string shown(const std::string& output) {
    return output.size() <= 6000 ? output : output.substr(0, 6000) + "\n[... cut]";
}

// One INHX8M data record of `bytes` at byte address `address` (below 64K).
inline std::string hex_record(unsigned address, const std::vector<unsigned>& bytes) {
    std::vector<unsigned> fields = {static_cast<unsigned>(bytes.size()), (address >> 8) & 0xFF, address & 0xFF, 0};
    fields.insert(fields.end(), bytes.begin(), bytes.end());
    unsigned sum = 0;
    std::string record = ":";
    char digits[3];
    for (unsigned b : fields) {
        std::snprintf(digits, sizeof digits, "%02X", b & 0xFF);
        record += digits;
        sum += b;
    }
    std::snprintf(digits, sizeof digits, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return record + digits + "\n";
}

// `hex` with one more program word, `word` at word address `address`, in a
// record of its own before the end record: what a programmer leaves in a
// chip, such as a factory calibration word, added to an assembler's file.
inline std::string with_word(const std::string& hex, unsigned address, unsigned word) {
    std::string record = hex_record(2 * address, {word & 0xFF, word >> 8});
    std::size_t end = hex.find(":00000001FF");
    return end == std::string::npos ? hex + record : hex.substr(0, end) + record + hex.substr(end);
}

// What gpsim saw: each write to the watched register, with the cycle count
// at that stop and the register's value after the write, and the values of
// further registers read after the last stop.
struct RegisterWrite {
    std::uint64_t cycle;
    unsigned value;
};

struct GpsimTrace {
    int status = 0;  // gpsim's exit status; 124 when the timeout stopped it
    std::string transcript;
    std::vector<RegisterWrite> writes;
    std::map<std::string, unsigned> registers;
};

// Runs gpsim in `dir` on what `load` names (gpsim's arguments: "-p p16f628a
// t.hex", or "-s prog.cod") from reset until the program has written
// register `watched` (gpsim's lower-case name, e.g. portb) `writes` times,
// then reads `registers`. A breakpoint on cycle `cycle_limit` ends a run
// that waits in vain, and one on each cycle after it the runs that follow;
// the writes seen before `cycle_limit` are returned.
inline GpsimTrace trace_writes_of(const ScratchDir& dir, const std::string& load, const std::string& watched,
                                  std::size_t writes, std::uint64_t cycle_limit,
                                  const std::vector<std::string>& registers = {}) {
    std::string script = "break w " + watched + "\n";
    for (std::size_t i = 0; i < writes; i++) script += "break c " + std::to_string(cycle_limit + i) + "\n";
    for (std::size_t i = 0; i < writes; i++) script += "run\ncycles\n" + watched + "\n";
    for (const std::string& r : registers) script += r + "\n";
    script += "quit\n";
    dir.write("t.stc", script);

    GpsimTrace trace;
    trace.status = run_in(dir, "timeout 20 gpsim -i " + load + " -c t.stc", trace.transcript);

    // `cycles` prints "1234 = 0x000004D2", a register "portb = 0x1"; both
    // may follow gpsim's prompt on the same line.
    static const std::regex cycles(R"((?:^|> )(\d+) = 0x[0-9A-Fa-f]+\s*$)");
    static const std::regex value(R"((?:^|> )([A-Za-z_]\w*) = 0x([0-9A-Fa-f]+)\s*$)");
    std::istringstream in(trace.transcript);
    std::uint64_t cycle = 0;
    bool stopped = false;  // a `cycles` line waits for the watched register's
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, cycles)) {
            cycle = std::stoull(m[1].str());
            stopped = true;
        } else if (std::regex_search(line, m, value)) {
            unsigned v = static_cast<unsigned>(std::stoul(m[2].str(), nullptr, 16));
            if (stopped && m[1].str() == watched) {
                if (cycle < cycle_limit) trace.writes.push_back({cycle, v});
                stopped = false;
            } else {
                trace.registers[m[1].str()] = v;
            }
        }
    }
    return trace;
}

// The same for `hex`, an INHX8M file, loaded into gpsim's model `processor`
// (gpsim's name, e.g. p16f628a).
inline GpsimTrace trace_writes(const std::string& processor, const std::string& hex, const std::string& watched,
                               std::size_t writes, std::uint64_t cycle_limit,
                               const std::vector<std::string>& registers = {}) {
    ScratchDir dir;
    dir.write("t.hex", hex);
    return trace_writes_of(dir, "-p " + processor + " t.hex", watched, writes, cycle_limit, registers);
}

}  // namespace tarvek::test
