#include <ctime>
#include <filesystem>
#include <new>

#include "driver/command_line.h"
#include "driver/device_facts.h"
#include "driver/driver.h"
#include "driver/syntaxes.h"
#include "input/echo.h"
#include "input/text.h"
#include "output/output_files.h"
#include "pass/run.h"

namespace tarvek {

std::string local_date_text() {
    std::time_t now = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", std::localtime(&now));
    return text;
}

namespace {

void print_count(std::FILE* err, int count, const char* what) {
    std::fprintf(err, "%d %s%s\n", count, what, count == 1 ? "" : "s");
}

// The pass, and the checks that follow a pass without errors: all that an
// assembly finds out about the source.
void assemble_and_check(Run& run) {
    syntax_of(run.syntax).assemble_file(run, run.source_name);
    if (run.error_count == 0 && run.code_generated) {
        run.check_banks_and_pages();
        run.check_config_set();
    }
}

// Reported like any fatal error, with the line being assembled.
void report_out_of_memory(Run& run) {
    try {
        run.fatal("Out of memory");
    } catch (const FatalError&) {
    } catch (const std::bad_alloc&) {
        std::fputs("Fatal error: Out of memory\n", run.err_stream);
    }
}

}  // namespace

int assemble(Run& run, const std::string& date) {
    FileReplacement object;  // put in place once the listing is complete
    FileReplacement debug;
    try {
        run.refuse_overwriting_inputs();
        if (run.listing_requested) {
            run.open_listing();
            std::string header = std::string("** ") + BANNER + "\n** " + run.source_name + " assembled " + date + "\n";
            run.write_listing(header.data(), header.size());
        }
        assemble_and_check(run);
        // A run with errors has failed: no object file, and status 1.
        if (run.error_count == 0) {
            if (run.code_generated) {
                // The enhanced parts' configuration words lie above 64 KB
                // of bytes: their object file needs INHX32's address records.
                HexFormat format = run.hex_format;
                if (!run.hex_format_given && run.current_device->core == CORE_14BIT_ENHANCED) format = HEX_INHX32;
                run.stage_hex_file(run.object_name, format, object);
                if (run.debug_requested) run.stage_debug_file(run.debug_name, date, debug);
            } else {
                std::fputs("No code generated\n", run.err_stream);
            }
        } else {
            std::fprintf(run.err_stream, "%d error%s found\n", run.error_count, run.error_count == 1 ? "" : "s");
        }
        if (run.warning_count) print_count(run.err_stream, run.warning_count, "warning");
        run.finish_listing();
        // The debug file first: should putting either in place fail, the
        // run fails without having replaced the object file.
        if (debug.active()) run.commit_output(debug, run.debug_name);
        if (object.active()) run.commit_output(object, run.object_name);
    } catch (const FatalError&) {
        run.close_listing();
        return 1;
    } catch (const std::bad_alloc&) {
        report_out_of_memory(run);
        run.close_listing();
        return 1;
    }
    run.close_listing();
    return run.error_count == 0 ? 0 : 1;
}

bool analyze(Run& run) {
    try {
        assemble_and_check(run);
    } catch (const FatalError&) {
        return false;
    } catch (const std::bad_alloc&) {
        report_out_of_memory(run);
        return false;
    }
    return true;
}

// One line per device: name, core, program words, data EEPROM bytes, and
// how CONFIG names its settings.
void print_devices(std::FILE* out) {
    std::fputs("device         core    program  EEPROM  CONFIG\n", out);
    for_each_device([out](const DeviceInfo& d) {
        std::fprintf(out, "%-14s %2d-bit %8d %7d  %s\n", display_name(d).c_str(), d.core == CORE_12BIT ? 12 : 14,
                     static_cast<int>(d.program_size), static_cast<int>(d.eeprom_size),
                     d.legacy() ? "keywords" : "field names");
    });
}

// The register files shipped with tarvek, found from where the program is:
// include/ beside the build directory (the program in build/), or
// share/tarvek/include under the installation prefix (the program in bin/).
std::vector<std::string> shipped_include_dirs() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) return {};
    std::filesystem::path above = program.parent_path().parent_path();
    std::vector<std::string> dirs;
    for (const std::filesystem::path& dir : {above / "include", above / "share" / "tarvek" / "include"})
        if (std::filesystem::is_directory(dir, error)) dirs.push_back(dir.string());
    return dirs;
}

int run_tarvek(const std::vector<std::string>& args, std::FILE* err, std::FILE* out) {
    Run run;
    run.err_stream = err;
    run.shipped_include_dirs = shipped_include_dirs();
    if (!parse_command_line(args, run, err)) return 1;
    if (run.help_requested || run.version_requested || run.list_devices) {
        if (run.help_requested) {
            print_help(out);
        } else if (run.version_requested) {
            print_version(out);
        } else if (run.device_facts.empty()) {
            print_devices(out);
        } else {
            const DeviceInfo* device = find_device_named(run.device_facts);
            if (!device) {
                std::string_view name = without_pic_prefix(run.device_facts);
                std::string other = other_core_text(name);
                if (!other.empty())
                    std::fprintf(err, "%s\n", other.c_str());
                else
                    std::fprintf(err, "Invalid device type '%s'%s\n", run.device_facts.c_str(),
                                 close_devices_hint(name).c_str());
                return 1;
            }
            print_device_facts(*device, out);
        }
        return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
    }
    // Only the listing and the debug file show the date: reading the time
    // zone is no part of a run that writes neither.
    return assemble(run, run.listing_requested || run.debug_requested ? local_date_text() : std::string());
}

}  // namespace tarvek
