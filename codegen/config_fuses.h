// What CONFIG accepts on a device, for reports about the device.
#pragma once

#include <string>
#include <vector>

namespace tarvek {

struct DeviceInfo;

// The first table's devices: each CONFIG keyword the device's fuse type
// takes, with its values, as "OSC=LP|XT|HS|RC" or "WDT=ON|OFF".
std::vector<std::string> legacy_config_keywords(const DeviceInfo& device);

}  // namespace tarvek
