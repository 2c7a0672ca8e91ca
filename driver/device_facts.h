// -devices NAME: what tarvek knows about one device.
#pragma once

#include <cstdio>

namespace tarvek {

struct DeviceInfo;

// Prints the device's memories, ID and configuration addresses and the
// CONFIG it takes: on a flash part each field with its settings, the
// erased one marked, and the erased configuration word(s).
void print_device_facts(const DeviceInfo& device, std::FILE* out);

}  // namespace tarvek
