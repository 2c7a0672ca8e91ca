// What gpvc (gputils' .cod viewer) shows of a .cod file, parsed from the
// output of `gpvc -a`: the tests read every .cod file back through it.
#pragma once

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tarvek::test {

// One row of the line-number section: the second number on the row is read as decimal into line,
// then the six-digit address and the two-digit flags as hex, and the last field as the file name;
// defaulted == lets a test compare whole rows.
struct GpvcRecord {
    std::uint32_t line, address;
    unsigned flags;
    std::string file;
    bool operator==(const GpvcRecord&) const = default;
};

struct GpvcView {
    std::string text;  // the whole output, for messages
    std::string processor;
    // Word address to word: the words on one dump line get consecutive addresses from the address
    // at its start.
    std::map<std::uint32_t, std::uint16_t> code;                           // the code dump
    // Start and end address of each ROM line, in the order the lines appear.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rom;              // "using ROM a to b"
    std::map<std::string, std::pair<std::uint32_t, std::string>> symbols;  // value, type name
    std::vector<std::string> files;
    std::vector<GpvcRecord> lines;
};

// Walks the output line by line, keeping the section named by the last heading seen; a heading
// line is never parsed as data. Processor and ROM lines are recognised in any section, the others
// only in their own.
inline GpvcView parse_gpvc(std::string output) {
    GpvcView v;
    v.text = std::move(output);
    static const std::regex processor(R"(Processor:\s+(\S+))");
    static const std::regex dump(R"(([0-9a-f]{6}):  ((?:[0-9a-f]{4} ?)+)\s*)");
    static const std::regex rom(R"(using ROM ([0-9a-f]+) to ([0-9a-f]+))");
    static const std::regex symbol(R"((\S+) = ([0-9a-f]+), type = (\S+)\s*)");
    static const std::regex record(R"(\s*\d+\s+(\d+)\s+([0-9A-F]{6})\s+([0-9a-f]{2}) \S{8}\s+(\S+)\s*)");
    auto number = [](const std::ssub_match& digits, int base) {
        return static_cast<std::uint32_t>(std::stoul(digits.str(), nullptr, base));
    };
    std::istringstream in(v.text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        bool heading = false;
        for (const char* name :
             {"Code Dump", "Long Symbol Table", "Source File Information", "Line Number Information", "ROM Usage"})
            if (line.find(name) != std::string::npos) section = name, heading = true;
        if (heading) continue;
        if (std::regex_search(line, m, processor)) v.processor = m[1];
        if (section == "Code Dump" && std::regex_match(line, m, dump)) {
            std::uint32_t address = number(m[1], 16);
            std::istringstream words(m[2].str());
            // For example "000010:  3055 2805" stores 0x3055 at 0x10 and 0x2805 at 0x11.
            for (std::string w; words >> w;) v.code[address++] = static_cast<std::uint16_t>(std::stoul(w, nullptr, 16));
        } else if (std::regex_search(line, m, rom)) {
            v.rom.push_back({number(m[1], 16), number(m[2], 16)});
        } else if (section == "Long Symbol Table" && std::regex_match(line, m, symbol)) {
            v.symbols[m[1]] = {number(m[2], 16), m[3]};
        } else if (section == "Source File Information") {
            // Lines starting with '-' are separators and are skipped; the first blank line after
            // at least one file ends the section, so later text is not taken as file names.
            if (line.empty() && !v.files.empty())
                section.clear();
            else if (!line.empty() && line[0] != '-')
                v.files.push_back(line);
        } else if (section == "Line Number Information" && std::regex_match(line, m, record)) {
            // The row must have the flags as two lowercase hex digits, then one space and an
            // eight-character field, which is skipped.
            v.lines.push_back({number(m[1], 10), number(m[2], 16), static_cast<unsigned>(number(m[3], 16)), m[4]});
        }
    }
    return v;
}

}  // namespace tarvek::test
