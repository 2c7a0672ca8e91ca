// Running the assembler: from the command line to the exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarvek {

class Run;

// Assembles with the run's settings in place: opens the listing, runs the
// pass, writes the object file and the summary. Returns the exit status:
// 0 after a run without errors (warnings allowed), 1 after errors or a
// fatal error, when no object file is written.
// `date` is the listing header's date text, in the 24-character asctime
// layout followed by a line feed.
int assemble(Run& run, const std::string& date);

// Assembles with the run's settings in place for what the assembly finds
// out, writing nothing: no object, listing or debug file, no summary. The
// messages go to the run's sink (set one), and names to its observer when
// it has one. Returns false after a fatal error.
bool analyze(Run& run);

// The whole program: parses `args` (without the program name), assembles,
// reports to `err`. Returns the exit status. Only -devices writes to `out`.
int run_tarvek(const std::vector<std::string>& args, std::FILE* err, std::FILE* out = stdout);

// The directories of the register files shipped with tarvek, found from
// where the running program is (see driver/driver.cpp).
std::vector<std::string> shipped_include_dirs();

// The current local date and time in the asctime layout, with its line feed.
std::string local_date_text();

}  // namespace tarvek
