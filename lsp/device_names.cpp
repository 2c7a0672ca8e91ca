/*
 * Reads a device's register file to list its names for the editor. Each "NAME equ VALUE" line
 * becomes an entry, marked as a register when its section heading begins "Registers". Its detail
 * is the register's address and bank, the bit of its owner, or the section and value. device_names
 * caches each list by device pointer. It reads the file from the first given directory where it
 * opens, and otherwise from the shipped copy.
 */
#include "lsp/device_names.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "codegen/devices.h"
#include "input/shipped_files.h"
#include "input/text.h"

namespace tarvek::lsp {

namespace {

// The file's sections are headed "; Registers, bank N" and "; NAME bits";
// each definition is "NAME equ VALUE" with a C-style or decimal value.
std::vector<DeviceName> read_names(const DeviceInfo& device, std::istream& in) {
    std::vector<DeviceName> names;
    std::string line, section, owner;
    while (std::getline(in, line)) {
        if (line.rfind("; ", 0) == 0) {
            section = line.substr(2);
            owner.clear();
            if (section.size() > 5 && section.compare(section.size() - 5, 5, " bits") == 0)
                owner = section.substr(0, section.size() - 5);
            continue;
        }
        std::istringstream words(line);
        std::string name, word, value_text;
        // Skips lines without three words, lines whose second word is not "equ" in any case, and
        // names that begin with "_".
        if (!(words >> name >> word >> value_text) || !equals_ignoring_case(word, "equ") || name[0] == '_') continue;
        int value = 0;
        try {
            // Base 0 reads C-style prefixes, so "0x0C" gives 12; a value stol rejects skips the
            // line.
            value = static_cast<int>(std::stol(value_text, nullptr, 0));
        } catch (...) {
            continue;
        }
        DeviceName entry{name, section.rfind("Registers", 0) == 0, value, {}};
        if (entry.is_register)
            entry.detail = register_detail(device, value);
        else if (!owner.empty())
            entry.detail = "bit " + std::to_string(value) + " of " + owner;
        else
            entry.detail = section + ": " + std::to_string(value);
        names.push_back(std::move(entry));
    }
    return names;
}

}  // namespace

std::string register_detail(const DeviceInfo& device, int address) {
    int bank_size = core_info(device.core).bank_size;
    char text[64];
    // For example, address 0xA0 with a bank size of 128 gives "register 0xA0, bank 1".
    std::snprintf(text, sizeof text, "register 0x%02X, bank %d", static_cast<unsigned>(address), address / bank_size);
    return text;
}

const std::vector<DeviceName>& device_names(const DeviceInfo& device, const std::vector<std::string>& dirs) {
    static std::map<const DeviceInfo*, std::vector<DeviceName>> cache;
    auto found = cache.find(&device);
    if (found != cache.end()) return found->second;
    // The entry exists before any reading, so a device whose file is found nowhere keeps an empty
    // list and is never searched for again.
    std::vector<DeviceName>& names = cache[&device];
    std::string file = register_file_name(device);
    for (const std::string& dir : dirs) {
        std::ifstream in(dir + "/" + file);
        if (!in) continue;
        names = read_names(device, in);
        return names;
    }
    if (std::optional<std::string_view> text = shipped_file(file)) {
        std::istringstream in{std::string(*text)};
        names = read_names(device, in);
    }
    return names;
}

}  // namespace tarvek::lsp
