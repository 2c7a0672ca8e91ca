// The settings of one run, filled from the command line.
#pragma once

#include <string>

namespace tarvek {

struct DeviceInfo;

enum HexFormat : int { HEX_INHX8M = 0, HEX_INHX16 = 1 };

struct Settings {
    std::string source_name;
    std::string object_name;
    std::string listing_name;
    bool listing_requested = false;
    bool symtab_requested = false;
    HexFormat hex_format = HEX_INHX8M;
    int warning_level = 0;
    const DeviceInfo* current_device = nullptr;
};

}  // namespace tarvek
