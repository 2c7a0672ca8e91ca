// The register names the bank check gives: by device and full address,
// one name per address, none for RAM or the first table's devices.
#include <gtest/gtest.h>

#include <string>

#include "codegen/devices.h"
#include "codegen/register_names.h"

namespace tarvek {
namespace {

struct Row {
    const char* device;
    int address;
    const char* name;  // null: none
};

const Row rows[] = {
    {"16F877A", 0x86, "TRISB"},   {"16F877A", 0x06, "PORTB"},
    {"16F877A", 0x18C, "EECON1"}, {"16F877A", 0x0E, "TMR1L"},  // TMR1 and TMR1L: the longer
    {"16F877A", 0x20, nullptr},                                // RAM
    {"16F877A", 0x106, nullptr},                               // PORTB again, in bank 2: not in the file
    {"16F628A", 0x9F, "VRCON"},   {"12F509", 0x06, "GPIO"},
    {"12F675", 0x99, "VRCON"},    {"16C74", 0x86, nullptr},  // the first table's devices have no bank check
};

TEST(RegisterNames, ByDeviceAndAddress) {
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.device) + " " + std::to_string(row.address));
        const DeviceInfo* device = find_device(row.device);
        ASSERT_NE(device, nullptr);
        const char* name = register_name(*device, row.address);
        if (row.name) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, row.name);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
}

// Every flash part finds its names: the table's device names are those of
// the device table.
TEST(RegisterNames, EveryFlashPartHasItsStatusRegister) {
    for_each_device([](const DeviceInfo& d) {
        if (d.legacy()) return;
        SCOPED_TRACE(d.name);
        const char* name = register_name(d, 0x03);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "STATUS");
    });
}

}  // namespace
}  // namespace tarvek
