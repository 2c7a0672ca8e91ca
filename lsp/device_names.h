// The register and bit names of a device, as its register file shipped
// with tarvek (include/pNAME.inc) defines them, for completion and hover
// whether or not the source includes that file.
#pragma once

#include <string>
#include <vector>

namespace tarvek {
struct DeviceInfo;
}

namespace tarvek::lsp {

struct DeviceName {
    std::string name;
    bool is_register;  // else a bit number (or another constant of the file)
    int value;
    std::string detail;  // "register 0x85, bank 1" or "bit 5 of STATUS"
};

// The names from the first of `dirs` that holds the device's register
// file, else from the copy built into tarvek; empty for a device without
// one. Read once per device and kept.
const std::vector<DeviceName>& device_names(const DeviceInfo& device, const std::vector<std::string>& dirs);

// "register 0x85, bank 1" for a register address of the device.
std::string register_detail(const DeviceInfo& device, int address);

}  // namespace tarvek::lsp
