// The command line: options, and the file names derived from the source name.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pass/settings.h"
#include "tarvek/version.h"

namespace tarvek {

constexpr const char* BANNER = "12/14-bit PIC assembler v" TARVEK_VERSION;

// Parses `args` (without the program name) into `settings`, deriving the
// object and listing names. On a usage or option error prints its message
// to `err` and returns false.
bool parse_command_line(const std::vector<std::string>& args, Settings& settings, std::FILE* err);

// --help: the usage line and every option with one line each.
void print_help(std::FILE* out);

// The version banner, as -v and --version print it.
void print_version(std::FILE* out);

}  // namespace tarvek
