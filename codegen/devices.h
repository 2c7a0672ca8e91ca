// The PIC devices the assembler knows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "target/core.h"

namespace tarvek {

// A configuration field of a flash part, with its settings, named as in
// the datasheet: setting `value` replaces the bits of `mask` in the word.
struct ConfigSetting {
    const char* name;
    std::uint16_t value;
};
struct ConfigField {
    const char* name;
    std::uint8_t word;  // 0: the word at config_address, 1: the one after it, and so on
    std::uint16_t mask;
    const ConfigSetting* settings;
    std::uint8_t setting_count;
};

// Data-memory addresses, inclusive.
struct RamRange {
    std::uint16_t first;
    std::uint16_t last;
};

// Registers that more than one bank reaches: the register at each full
// address from `first` to `last` is also the one at the same offset in
// every bank of `banks` (bit n: bank n), its own among them. Core
// registers, common RAM, RAM that a bank mirrors and special-function
// registers shown again in another bank.
struct BankMirror {
    std::uint16_t first;
    std::uint16_t last;
    std::uint8_t banks;
};

struct DeviceInfo {
    const char* name;                 // without the "PIC" prefix, e.g. "16C84"
    std::int32_t program_size;        // words of program memory
    std::int16_t register_file_size;  // DS may not start at or above this
    std::int16_t eeprom_size;         // bytes of data EEPROM; 0 = none
    std::uint32_t id_address;         // word address of the four ID locations
    std::uint32_t config_address;     // word address of the (first) configuration word
    int fuse_type;                    // the first table's configuration layouts, 1..12; 0 on flash parts
    Core core;
    std::uint8_t banks;  // data memory banks, as gputils gives them

    // Flash parts only (the rest stays zero in the first table).
    std::int16_t max_ram_address = 0;            // register operands are full addresses up to this
    std::uint8_t config_words = 0;               // 1 to MAX_CONFIG_WORDS, from config_address on
    std::uint16_t config_defaults[4] = {};       // the erased words, cut to the core's width
    const ConfigField* config_fields = nullptr;  // CONFIG by field name
    std::uint16_t config_field_count = 0;
    const RamRange* ram = nullptr;  // general-purpose RAM, in any bank
    std::uint8_t ram_count = 0;
    std::int32_t calibration_address = -1;  // a factory calibration instruction, or -1
    const BankMirror* mirrors = nullptr;    // addresses reached from more than their own bank
    std::uint8_t mirror_count = 0;

    // The first table keeps its own rules: CONFIG keywords, register
    // operands up to 0x7F, DS up to register_file_size.
    bool legacy() const { return fuse_type != 0; }
};

// Program memory pages: program_size over 2048 words (14-bit core) or 512
// (12-bit), rounded up.
int code_pages(const DeviceInfo& device);

// Data memory banks of 128 registers (14-bit core) or 32 (12-bit), as
// gputils counts them: on a flash part (max_ram_address + 1) / bank size,
// rounded up (the 16F84A's second bank ends at 0xCF); on the first
// table's devices two for the 14-bit core but four on the 16C66, 67, 76,
// 77, 923 and 924, and on the 12-bit core one but two on the 12C509 and
// four on the 16C57 and 16C58A.
int data_banks(const DeviceInfo& device);

// The banks (bit n: bank n) from which the register at full address
// `address` is reached at its offset: its own, and those of the device's
// mirrors.
unsigned banks_reaching(const DeviceInfo& device, int address);

// The statement words that select a page or a bank.
enum class Selection { none, page, bank };

constexpr int DEVICE_COUNT = 48;
constexpr int FLASH_DEVICE_COUNT = 182;
constexpr int ENHANCED_DEVICE_COUNT = 134;
// The most configuration words of a part (the enhanced parts have up to four).
constexpr int MAX_CONFIG_WORDS = 4;

// The first table's devices, in table order, followed by one entry whose
// name is null.
extern const DeviceInfo device_table[DEVICE_COUNT + 1];
// The flash parts, generated from data/devices/ (codegen/flash_devices.cpp).
extern const DeviceInfo flash_device_table[FLASH_DEVICE_COUNT];
// The enhanced mid-range parts, generated from data/devices/enhanced/
// (codegen/enhanced_devices.cpp).
extern const DeviceInfo enhanced_device_table[ENHANCED_DEVICE_COUNT];

// The entry whose whole name equals `name` ignoring case, or null.
const DeviceInfo* find_device(std::string_view name);

// The device a source or a user names: the name ignoring case, after an
// optional "PIC" prefix in any case (PIC16F84, Pic16f84, 16F84). The
// DEVICE directive, the options -pic (whose own "pic" is the prefix) and
// -devices NAME, and the language server's device setting all look names
// up here.
const DeviceInfo* find_device_named(std::string_view text);

// `text` without the optional "PIC" prefix that find_device_named skips.
std::string_view without_pic_prefix(std::string_view text);

// The name of the device's register file shipped with tarvek:
// p16f628a.inc, rf675f.inc for the rfPIC12F675F.
std::string register_file_name(const DeviceInfo& device);

// The word that stands for the selected device in a source (see
// Run::is_device_word).
constexpr const char* DEVICE_WORD = "__DEVICE";

// Known device names one typing mistake away from `name`, in table order;
// empty when none is that close.
std::vector<const DeviceInfo*> close_devices(std::string_view name);

// The name as a user writes it: PIC16F628A, rfPIC12F675F.
std::string display_name(const DeviceInfo& device);

// The names of a field's settings, or of a flash part's CONFIG fields, as
// "A, B, C" (for messages, hover and completion).
std::string setting_names(const ConfigField& field);
std::string field_names(const DeviceInfo& device);

// " (did you mean PIC16F628 or PIC16F628A?)" for an unknown `name`, or ""
// when no known name is close.
std::string close_devices_hint(std::string_view name);

// For a name that tarvek does not know but that names a PIC of another
// core (PIC18, PIC24, dsPIC, PIC32, the enhanced mid-range 16F1xxx), what
// that core is: "a PIC18, with 16-bit instruction words"; else null.
// `name` is written without the "PIC" prefix.
const char* other_core(std::string_view name);

// "PIC18F452 is a PIC18, with 16-bit instruction words; tarvek assembles
// ..." for a name of another core (see other_core), else "".
std::string other_core_text(std::string_view name);

// Calls `visit` for every known device, the first table's first.
template <typename Visit>
void for_each_device(Visit visit) {
    for (const DeviceInfo* d = device_table; d->name; d++) visit(*d);
    for (const DeviceInfo& d : flash_device_table) visit(d);
    for (const DeviceInfo& d : enhanced_device_table) visit(d);
}

}  // namespace tarvek
