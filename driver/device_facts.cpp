/*
 * Prints what is known about one device as aligned "label text" lines: the core, program and data
 * memory, the general RAM ranges, data EEPROM, ID locations and calibration, then the
 * configuration. When device.legacy() holds, it prints the single config word and its CONFIG
 * keywords and stops. Otherwise it prints each config word with its erased value, then each field
 * through print_config_fields.
 */
#include "driver/device_facts.h"

#include <string>

#include "codegen/config_fuses.h"
#include "codegen/devices.h"

namespace tarvek {

namespace {

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// A one-address span prints alone. Otherwise both ends print, e.g. range(0x2000, 0x2003) gives
// "0x2000-0x2003".
std::string range(unsigned first, unsigned last) { return first == last ? hex(first) : hex(first) + "-" + hex(last); }

// Pads the label to 17 columns so the texts line up.
void fact(std::FILE* out, const std::string& what, const std::string& text) {
    std::fprintf(out, "%-17s %s\n", what.c_str(), text.c_str());
}

// The flash part's fields, one a line: FIELD  SETTING, SETTING (erased), ...
void print_config_fields(const DeviceInfo& device, std::FILE* out) {
    // The first loop finds the longest field name, which the %-*s below pads every name to.
    std::size_t width = 0;
    for (std::uint16_t i = 0; i < device.config_field_count; i++)
        width = std::max(width, std::string(device.config_fields[i].name).size());
    for (std::uint16_t i = 0; i < device.config_field_count; i++) {
        const ConfigField& field = device.config_fields[i];
        // The field's bits of its word's default value. A setting whose value equals them is the
        // one an erased part holds.
        std::uint16_t erased = device.config_defaults[field.word] & field.mask;
        std::string settings;
        for (std::uint8_t k = 0; k < field.setting_count; k++) {
            if (k > 0) settings += ", ";
            settings += field.settings[k].name;
            if (field.settings[k].value == erased) settings += " (erased)";
        }
        // The word's address is shown only on parts with more than one config word. The leading
        // space is stripped inside the brackets, e.g. config_address 0x8007 and field.word 1 give
        // "[0x8008]".
        std::string where = device.config_words > 1 ? " " + hex(device.config_address + field.word) : "";
        std::fprintf(out, "  %-*s %s%s\n", static_cast<int>(width), field.name, settings.c_str(),
                     where.empty() ? "" : ("  [" + where.substr(1) + "]").c_str());
    }
}

}  // namespace

void print_device_facts(const DeviceInfo& device, std::FILE* out) {
    const bool core12 = device.core == CORE_12BIT;
    std::fprintf(out, "%s\n", display_name(device).c_str());
    fact(out, "core",
         device.core == CORE_14BIT_ENHANCED ? "14-bit instruction words, enhanced mid-range (49 instructions)"
         : core12                           ? "12-bit instruction words"
                                            : "14-bit instruction words");
    int pages = code_pages(device);
    const CoreInfo& core = core_info(device.core);
    int page_size = core.page_words;
    fact(out, "program memory",
         std::to_string(device.program_size) + " words, " + std::to_string(pages) + (pages == 1 ? " page" : " pages") +
             " of " + std::to_string(page_size));
    int banks = data_banks(device);
    fact(out, "data memory",
         std::to_string(banks) + (banks == 1 ? " bank" : " banks") + " of " + std::to_string(core.bank_size) +
             " bytes" + (device.legacy() ? "" : ", up to " + hex(static_cast<unsigned>(device.max_ram_address))));
    if (device.ram_count > 0) {
        std::string ram;
        for (std::uint8_t i = 0; i < device.ram_count; i++)
            ram += (i ? ", " : "") + range(device.ram[i].first, device.ram[i].last);
        fact(out, "general RAM", ram);
    }
    // The last EEPROM address is the first plus size minus 1, e.g. 128 bytes from 0x2100 end at
    // 0x217F.
    if (device.eeprom_size > 0)
        fact(out, "data EEPROM",
             std::to_string(device.eeprom_size) + " bytes, at " +
                 range(core.eeprom_address, core.eeprom_address + static_cast<unsigned>(device.eeprom_size) - 1) +
                 " in the object file");
    else
        fact(out, "data EEPROM", "none");
    // Four consecutive ID addresses are shown.
    fact(out, "ID locations", range(device.id_address, device.id_address + 3));
    // A negative address means the device has no calibration value.
    if (device.calibration_address >= 0)
        fact(out, "calibration",
             std::string(core12 ? "MOVLW" : "RETLW") + " at " + hex(static_cast<unsigned>(device.calibration_address)) +
                 " (the factory's oscillator value)");
    if (device.legacy()) {
        fact(out, "config word", hex(device.config_address) + ", bits not set stay 1");
        std::fputs("CONFIG keywords:\n", out);
        for (const std::string& keyword : legacy_config_keywords(device)) std::fprintf(out, "  %s\n", keyword.c_str());
        // Returning here keeps flash-style word and field lines from following the keyword list.
        return;
    }
    // The label is numbered only when the device has several config words.
    for (int i = 0; i < device.config_words; i++)
        fact(out, device.config_words > 1 ? "config word " + std::to_string(i + 1) : std::string("config word"),
             hex(device.config_address + i) + ", erased " + hex(device.config_defaults[i]));
    std::fputs("CONFIG fields (FIELD=SETTING):\n", out);
    print_config_fields(device, out);
}

}  // namespace tarvek
