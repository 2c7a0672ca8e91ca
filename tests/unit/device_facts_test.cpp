// -devices NAME against gpasm's own description of the same device (gpasm
// -s -p NAME): program size, ID locations, configuration word addresses and
// erased values, and every CONFIG field with its settings in gpasm's order,
// the erased one being the one gpasm marks "(default)".
#include "driver/device_facts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/devices.h"
#include "simulator.h"

namespace tarvek {
namespace {

// Runs the command through the shell and returns everything it writes to stdout, or an empty
// string if the pipe cannot be opened; the caller merges stderr with "2>&1".
std::string command_output(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Captures what print_device_facts writes by sending it to a temporary file, rewinding, and
// reading the file back into a string.
std::string facts_of(const DeviceInfo& device) {
    std::FILE* out = std::tmpfile();
    print_device_facts(device, out);
    std::rewind(out);
    char buffer[8192];
    std::string printed(buffer, std::fread(buffer, 1, sizeof buffer, out));
    std::fclose(out);
    return printed;
}

// Base 0 lets stoul accept gpasm's "0x" hex as well as decimal, so "0x2007" gives 8199.
unsigned number(const std::string& text) { return static_cast<unsigned>(std::stoul(text, nullptr, 0)); }

TEST(DeviceFacts, AgreeWithGpasm) {
    if (!test::program_installed("gpasm"))
        GTEST_SKIP() << "gpasm is not installed (Debian package gputils); -devices NAME is not compared with it";
    for (const char* name : {"16f628a", "12f675", "16f88", "10f200", "16f877a", "12f509", "16f690", "16f84a"}) {
        SCOPED_TRACE(name);
        const DeviceInfo* device = find_device(name);
        ASSERT_NE(device, nullptr);
        // Mask for the core's word width: 12 bits for CORE_12BIT, 14 otherwise. gpasm's default
        // values are ANDed with it before comparison, so 0x3FFF on a 12-bit core becomes 0xFFF.
        const unsigned width = device->core == CORE_12BIT ? 0xFFF : 0x3FFF;
        std::string ours = facts_of(*device);
        std::string theirs = command_output(std::string("gpasm -s -p ") + name + " 2>&1");
        std::smatch m;

        // ASSERT ends this device's checks when gpasm's output lacks the line, since m would then
        // hold no groups to read.
        ASSERT_TRUE(std::regex_search(theirs, m, std::regex(R"(Program Size\s*:\s*(\d+) words)")));
        EXPECT_NE(ours.find("program memory    " + m[1].str() + " words"), std::string::npos) << ours;
        ASSERT_TRUE(std::regex_search(theirs, m, std::regex(R"(Idlocs Range\s*:\s*(0x[0-9A-F]+) - (0x[0-9A-F]+))")));
        char text[64];
        std::snprintf(text, sizeof text, "ID locations      0x%X-0x%X", number(m[1]), number(m[2]));
        EXPECT_NE(ours.find(text), std::string::npos) << ours;
        // The EEPROM range is compared only when gpasm's output contains an EEPROM line.
        if (std::regex_search(theirs, m, std::regex(R"(EEPROM Range\s*:\s*(0x[0-9A-F]+) - (0x[0-9A-F]+))"))) {
            std::snprintf(text, sizeof text, "at 0x%X-0x%X in the object file", number(m[1]), number(m[2]));
            EXPECT_NE(ours.find(text), std::string::npos) << ours;
        }

        // The configuration words: address and erased value, cut to the core's width.
        std::regex word(R"(Config Word\s*:\s*address = (0x[0-9A-F]+), mask = 0x[0-9A-F]+, default = (0x[0-9A-F]+))");
        int words = 0;
        for (auto it = std::sregex_iterator(theirs.begin(), theirs.end(), word); it != std::sregex_iterator(); ++it) {
            words++;
            std::snprintf(text, sizeof text, "0x%X, erased 0x%X", number((*it)[1]), number((*it)[2]) & width);
            EXPECT_NE(ours.find(text), std::string::npos) << text << "\n" << ours;
        }
        // The count of gpasm's Config Word lines must equal device->config_words, so a word listed
        // by neither side's search still fails here.
        EXPECT_EQ(words, device->config_words);

        // Each field: gpasm's settings in its order, its default marked erased.
        std::istringstream lines(theirs);
        std::string field, settings;
        // Compares the field collected so far; an empty field, as before the first Directive line,
        // checks nothing.
        auto check_field = [&] {
            if (field.empty()) return;
            // The line must start with two spaces and end the settings with a space or newline, so
            // a shorter settings list that is only a prefix does not match; field and option names
            // go into the regex unescaped.
            std::regex ours_line("\n  " + field + " +" + settings + "( |\n)");
            EXPECT_TRUE(std::regex_search(ours, ours_line)) << field << ": " << settings << "\n" << ours;
        };
        for (std::string line; std::getline(lines, line);) {
            if (std::regex_search(line, m, std::regex(R"(Directive:\s*(\S+))"))) {
                check_field();
                field = m[1];
                settings.clear();
            } else if (std::regex_search(line, m, std::regex(R"(Option:\s*(\S+)\s*=\s*0x[0-9A-F]+( \(default\))?)"))) {
                if (!settings.empty()) settings += ", ";
                // Options ON (default) then OFF build "ON \(erased\), OFF", escaped because it is
                // matched as a regex.
                settings += m[1].str() + (m[2].matched ? " \\(erased\\)" : "");
            }
        }
        // Checks the last field, which no following Directive line triggered.
        check_field();
    }
}

}  // namespace
}  // namespace tarvek
