// The settings of one run, filled from the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pass/diagnostic.h"

namespace tarvek {

struct DeviceInfo;

enum HexFormat : int { HEX_INHX8M = 0, HEX_INHX16 = 1, HEX_INHX32 = 2 };

// The language a run reads: tarvek's own, or the dialect of Microchip's
// historic assembler that most published PIC programs are written in.
enum class SyntaxName { tarvek, microchip };

// Bounds on what a source can make the run do. None is reached by a real
// program: they turn a file that includes itself, or a macro that calls
// itself without end, into a message instead of exhausting descriptors or
// memory. The include depth lies beyond the usual limit of 1024 open files,
// so the system's limit comes first; macro recursion is how sources loop,
// so it may run deep.
struct Limits {
    int max_file_depth = 1100;
    int max_macro_depth = 250000;
    // Macro calls in one run. A call whose name is completed only when its
    // own expansion has ended (a body line cut short by a NUL byte or an
    // overflow) can call again and again at the end of the input without
    // nesting; this bound ends that, and any other runaway expansion.
    std::int32_t max_macro_calls = 1000000;
    // INCLUDEs in one run. An INCLUDE that ends a file without a line feed
    // reads the token after its name from the including file, which closes
    // its own file first: a file that includes itself that way opens itself
    // again and again at the end of the input without nesting.
    std::int32_t max_includes = 100000;
};

// Written by driver/command_line.cpp (and the driver for the shipped
// include directories), or by the language server's analysis in its place;
// the device also by DEVICE (assembler/directives.cpp). Read by the whole run.
struct Settings {
    std::string source_name;
    std::string object_name;
    std::string listing_name;
    bool listing_requested = false;
    bool symtab_requested = false;
    HexFormat hex_format = HEX_INHX8M;
    bool hex_format_given = false;           // -ihx8m, -ihx16 or -ihx32: else INHX32 on the enhanced parts
    SyntaxName syntax = SyntaxName::tarvek;  // --syntax=NAME
    int warning_level = 0;
    const DeviceInfo* current_device = nullptr;
    MessageStyle message_style = MessageStyle::classic;
    // The bank and page checks after the pass (checks/); no option: the
    // tests of single instruction words switch them off.
    bool code_checks = true;
    bool debug_requested = false;    // -g: write the .cod debug file beside the object file
    std::string debug_name;          // its name: the object name with the extension .cod
    bool list_devices = false;       // -devices: print the known devices instead of assembling
    std::string device_facts;        // -devices NAME: print that device's facts instead
    bool help_requested = false;     // --help: print the options on standard output
    bool version_requested = false;  // --version: print the version on standard output
    // -DNAME[=VALUE]: constants defined before the first line, in order.
    struct Definition {
        std::string name;
        std::int32_t value;
    };
    std::vector<Definition> definitions;
    // Where INCLUDE looks after the current directory and the including
    // file's directory: the -I directories in order, then the device
    // register files shipped with tarvek.
    std::vector<std::string> include_dirs;
    std::vector<std::string> shipped_include_dirs;
    Limits limits;
};

}  // namespace tarvek
