// The PIC devices the assembler knows.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvek {

enum Core : int { CORE_12BIT = 1, CORE_14BIT = 2 };

struct DeviceInfo {
    const char* name;             // without the "PIC" prefix, e.g. "16C84"
    std::int32_t program_size;    // words of program memory
    std::int16_t register_file_size;  // DS may not start at or above this
    std::int16_t eeprom_size;     // bytes of data EEPROM; 0 = none
    std::uint32_t id_address;     // word address of the four ID locations
    std::uint32_t config_address; // word address of the configuration word
    int fuse_type;                // configuration-word layout, 1..12
    Core core;
};

constexpr int DEVICE_COUNT = 48;

// All devices, in table order, followed by one entry whose name is null.
extern const DeviceInfo device_table[DEVICE_COUNT + 1];

// The entry whose whole name equals `name` ignoring case, or null.
const DeviceInfo* find_device(std::string_view name);

}  // namespace tarvek
