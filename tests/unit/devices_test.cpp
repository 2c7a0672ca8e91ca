/*
 * Checks the assembler's device table against fixed per-device expectations and exercises the name
 * lookups and layout helpers built on it. One test walks the table row by row, comparing sizes,
 * fuse type, core and the derived ID and configuration addresses. Others feed written device names
 * to find_device and find_device_named to check case folding, the optional PIC prefix and
 * rejection of partial names. The remaining tests check register_file_name and the page and bank
 * counts that code_pages and data_banks derive for a spread of 12-bit and 14-bit parts.
 */
#include "codegen/devices.h"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

// Row i is compared with device_table[i], so the expected rows must keep the table's order
// exactly; inserting a device anywhere shifts every later comparison.
TEST(Devices, TableHoldsEveryDeviceWithItsLayout) {
    struct Row {
        const char* name;
        int program, regs, eeprom, fuse;
        Core core;
    };
    // clang-format off
    const Row rows[] = {
        {"12C508", 512, 0x20, 0, 2, CORE_12BIT},   {"12C509", 1024, 0x30, 0, 2, CORE_12BIT},
        {"16C52", 384, 0x20, 0, 1, CORE_12BIT},    {"16C54", 512, 0x20, 0, 1, CORE_12BIT},
        {"16C54A", 512, 0x20, 0, 1, CORE_12BIT},   {"16C55", 512, 0x20, 0, 1, CORE_12BIT},
        {"16C56", 1024, 0x20, 0, 1, CORE_12BIT},   {"16C57", 2048, 0x20, 0, 1, CORE_12BIT},
        {"16C58A", 2048, 0x20, 0, 1, CORE_12BIT},  {"12C671", 1024, 0x80, 0, 3, CORE_14BIT},
        {"12C672", 2048, 0x80, 0, 3, CORE_14BIT},  {"16C61", 1024, 0x30, 0, 4, CORE_14BIT},
        {"16C71", 1024, 0x30, 0, 4, CORE_14BIT},   {"16C84", 1024, 0x30, 64, 4, CORE_14BIT},
        {"16C62", 2048, 0x80, 0, 5, CORE_14BIT},   {"16C64", 2048, 0x80, 0, 5, CORE_14BIT},
        {"16C65", 4096, 0x80, 0, 5, CORE_14BIT},   {"16C73", 4096, 0x80, 0, 5, CORE_14BIT},
        {"16C74", 4096, 0x80, 0, 5, CORE_14BIT},   {"16C62A", 2048, 0x80, 0, 6, CORE_14BIT},
        {"16C63", 4096, 0x80, 0, 6, CORE_14BIT},   {"16C64A", 2048, 0x80, 0, 6, CORE_14BIT},
        {"16C65A", 4096, 0x80, 0, 6, CORE_14BIT},  {"16C66", 8192, 0x80, 0, 6, CORE_14BIT},
        {"16C67", 8192, 0x80, 0, 6, CORE_14BIT},   {"16C72", 2048, 0x80, 0, 6, CORE_14BIT},
        {"16C73A", 4096, 0x80, 0, 6, CORE_14BIT},  {"16C74A", 4096, 0x80, 0, 6, CORE_14BIT},
        {"16C76", 8192, 0x80, 0, 6, CORE_14BIT},   {"16C77", 8192, 0x80, 0, 6, CORE_14BIT},
        {"16C710", 512, 0x20, 0, 9, CORE_14BIT},   {"16C711", 1024, 0x30, 0, 9, CORE_14BIT},
        {"16C715", 2048, 0x80, 0, 10, CORE_14BIT}, {"16C83", 512, 0x30, 64, 8, CORE_14BIT},
        {"16C84A", 1024, 0x50, 64, 8, CORE_14BIT}, {"16F84", 1024, 0x50, 64, 8, CORE_14BIT},
        {"16C620", 512, 0x70, 0, 11, CORE_14BIT},  {"16C621", 1024, 0x70, 0, 11, CORE_14BIT},
        {"16C622", 2048, 0x80, 0, 11, CORE_14BIT}, {"16C554", 512, 0x70, 0, 7, CORE_14BIT},
        {"16C554A", 512, 0x70, 0, 7, CORE_14BIT},  {"16C556A", 1024, 0x70, 0, 7, CORE_14BIT},
        {"16C558", 2048, 0x80, 0, 7, CORE_14BIT},  {"16C558A", 2048, 0x80, 0, 7, CORE_14BIT},
        {"16C923", 4096, 0x80, 0, 7, CORE_14BIT},  {"16C924", 4096, 0x80, 0, 7, CORE_14BIT},
        {"14000", 4096, 0x80, 0, 12, CORE_14BIT},  {"14C000", 4096, 0x80, 0, 12, CORE_14BIT},
    };
    // clang-format on
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(DEVICE_COUNT));
    // The size check above uses ASSERT, so a count mismatch ends the test before this loop could
    // read past either array.
    for (std::size_t i = 0; i < std::size(rows); i++) {
        const Row& r = rows[i];
        const DeviceInfo& d = device_table[i];
        // Without the trace a failing field would not say which device it belongs to.
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.program_size, r.program);
        EXPECT_EQ(d.register_file_size, r.regs);
        EXPECT_EQ(d.eeprom_size, r.eeprom);
        EXPECT_EQ(d.fuse_type, r.fuse);
        EXPECT_EQ(d.core, r.core);
        // ID words follow program memory on 12-bit devices and sit at 0x2000 on
        // 14-bit ones; the configuration word at 0xFFF or 0x2007.
        EXPECT_EQ(d.id_address, r.core == CORE_12BIT ? static_cast<std::uint32_t>(r.program) : 0x2000u);
        // For example the 12C509, with 1024 program words, must have its ID words at 0x400 and its
        // configuration word at 0xFFF, while any 14-bit row expects 0x2000 and 0x2007 regardless
        // of program size.
        EXPECT_EQ(d.config_address, r.core == CORE_12BIT ? 0xFFFu : 0x2007u);
    }
    // The entry just past the last device has a null name, which marks the end of the table.
    EXPECT_EQ(device_table[DEVICE_COUNT].name, nullptr);
}

TEST(Devices, FindMatchesWholeNamesInAnyCase) {
    // "16C84" is the fourteenth row of the first table, so both spellings must return the address
    // of entry 13, not a copy.
    EXPECT_EQ(find_device("16c84"), &device_table[13]);
    EXPECT_EQ(find_device("16C84"), &device_table[13]);
    EXPECT_STREQ(find_device("16c84a")->name, "16C84A");
    // A prefix of a real name ("16C8" of "16C84") and the empty string both fail; matching is on
    // the whole name only.
    EXPECT_EQ(find_device("16C8"), nullptr);
    EXPECT_EQ(find_device("16C99"), nullptr);
    EXPECT_EQ(find_device(""), nullptr);
}

// The one lookup of a device by the name a user writes, for the DEVICE
// directive, the options -pic and -devices NAME and the language server's
// device setting alike.
TEST(Devices, FindNamedTakesAnOptionalPicPrefixInAnyCase) {
    struct Row {
        const char* text;
        const char* found;  // the entry's name, or null
    };
    // At most one leading PIC prefix is dropped, in any case, and the rest must then equal a table
    // name in full. "PICrfpic12f675f" strips to "rfpic12f675f" and matches rfPIC12F675F, while
    // "PICPIC16F84", an inner space or a trailing space leaves no match.
    const Row rows[] = {
        {"PIC16F84", "16F84"},
        {"pic16f84", "16F84"},
        {"Pic16F84", "16F84"},
        {"pIC16f84", "16F84"},
        {"16f84", "16F84"},
        {"PIC16F628A", "16F628A"},
        {"rfPIC12F675F", "rfPIC12F675F"},
        {"RFPIC12F675F", "rfPIC12F675F"},
        {"PICrfpic12f675f", "rfPIC12F675F"},
        {"PIC", nullptr},
        {"", nullptr},
        {"PIC16F8", nullptr},
        {"PIC 16F84", nullptr},
        {"PICPIC16F84", nullptr},
        {"16F84 ", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const DeviceInfo* device = find_device_named(row.text);
        if (!row.found) {
            EXPECT_EQ(device, nullptr);
        } else {
            // ASSERT ends the whole test on a null result, so the dereference on the next line
            // only runs when a device was found.
            ASSERT_NE(device, nullptr);
            EXPECT_STREQ(device->name, row.found);
        }
    }
}

TEST(Devices, RegisterFileNames) {
    // Most names map to "p" plus the lowercased name, but the rfPIC rows shorten: rfPIC12F675F
    // gives rf675f.inc.
    const std::pair<const char*, const char*> rows[] = {
        {"16F84", "p16f84.inc"},        {"16F628A", "p16f628a.inc"},      {"14000", "p14000.inc"},
        {"rfPIC12F675F", "rf675f.inc"}, {"rfPIC12C509AG", "rf509ag.inc"}, {"10F200", "p10f200.inc"},
    };
    for (const auto& [name, file] : rows) EXPECT_EQ(register_file_name(*find_device(name)), file) << name;
}

// Pages and banks for PAGESEL and BANKSEL: flash parts from their program
// size and highest RAM address (rounded up: the 16F84A's second bank ends
// at 0xCF), the first table's devices as gputils counts their banks.
TEST(Devices, PagesAndBanks) {
    struct Row {
        const char* name;
        int pages;
        int banks;
    };
    // The 12-bit rows fit 512-word pages (16C56 with 1024 words has 2, 16C57 with 2048 has 4), the
    // 14-bit ones 2048-word pages (16C74 with 4096 has 2, 16C66 with 8192 has 4).
    const Row rows[] = {
        {"10F200", 1, 1},  {"12F509", 2, 2},  {"16F57", 4, 4}, {"16F59", 4, 8},  {"16F84A", 1, 2}, {"16F628A", 1, 4},
        {"16F873A", 2, 4}, {"16F877A", 4, 4}, {"16C52", 1, 1}, {"12C509", 2, 2}, {"16C57", 4, 4},  {"16C84", 1, 2},
        {"16C66", 4, 4},   {"16C58A", 4, 4},  {"16C77", 4, 4}, {"16C923", 2, 4}, {"16C74", 2, 2},  {"16C56", 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DeviceInfo* device = find_device(row.name);
        // A missing device ends the test here rather than passing a null reference to code_pages.
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(code_pages(*device), row.pages);
        EXPECT_EQ(data_banks(*device), row.banks);
    }
}

}  // namespace
}  // namespace tarvek
