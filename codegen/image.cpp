// Placing program words, EEPROM bytes and register reservations.
#include <algorithm>
#include <climits>
#include <optional>

#include "pass/run.h"

namespace tarvek {

// The address at which the next item would go.
std::int32_t Run::current_location() const {
    switch (org_mode) {
        case ORG_CODE: return code_address;
        case ORG_REG: return reg_address;
        case ORG_EDATA: return eeprom_address;
        default: return org_value;
    }
}

// A pending ORG is taken by the first item of any kind, which starts at
// org_value; without one it starts at 0 after "ORG value not set" (false).
bool Run::take_pending_org(OrgMode mode) {
    org_mode = mode;
    if (org_value < 0) {
        address_of(mode) = 0;
        error("ORG value not set");
        return false;
    }
    address_of(mode) = org_value;
    return true;
}

namespace {

// The first step of every placement; once a kind of memory is claimed,
// another kind needs a new ORG.
bool claim_org_mode(Run& run, OrgMode mode) {
    if (run.org_mode == ORG_PENDING) return run.take_pending_org(mode);
    if (run.org_mode == mode) return true;
    run.org_mode = mode;
    run.error("ORG mode conflict");
    return false;
}

bool is_general_purpose(const DeviceInfo& device, std::int32_t address) {
    for (std::uint8_t i = 0; i < device.ram_count; i++)
        if (address >= device.ram[i].first && address <= device.ram[i].last) return true;
    return false;
}

}  // namespace

std::optional<std::int32_t> Run::emit_code_word(std::uint32_t word) {
    require_device();
    if (!claim_org_mode(*this, ORG_CODE)) return std::nullopt;
    if (code_address < 0 || code_address >= current_device->program_size) fatal("Code address out of range");
    if (code_image[code_address] != EMPTY_WORD)
        warning("Overlapping code at 0x%x\n", static_cast<unsigned>(code_address));
    if (code_address == current_device->calibration_address)
        warning("Code at 0x%x overwrites the factory oscillator calibration value",
                static_cast<unsigned>(code_address));
    annotate_code_word(code_address);
    // Up to the last word placed: a small program keeps a small table.
    if (code_places.size() <= static_cast<std::size_t>(code_address))
        code_places.resize(static_cast<std::size_t>(code_address) + 1);
    code_places[static_cast<std::size_t>(code_address)] = current_place();
    code_image.cell(code_address) = static_cast<std::uint16_t>(word);
    code_generated = true;
    return code_address++;
}

// The caller has checked the range 0..255 and that the device has EEPROM.
std::optional<std::int32_t> Run::emit_eeprom_byte(std::int32_t value) {
    if (!claim_org_mode(*this, ORG_EDATA)) return std::nullopt;
    if (eeprom_address < 0 || eeprom_address >= current_device->eeprom_size) fatal("Data EEPROM address out of range");
    if (eeprom_image[eeprom_address] <= 0xFF)
        warning("Overlapping EEPROM data at 0x%x\n", static_cast<unsigned>(eeprom_address));
    annotate_eeprom_byte(eeprom_address);
    eeprom_image[eeprom_address] = static_cast<std::uint16_t>(value);
    code_generated = true;
    return eeprom_address++;
}

// DS: moves reg_address on by `count`; nothing is stored. Unlike the other
// placements it goes on from 0 after "ORG value not set", and a conflict
// reserves nothing and keeps the mode.
void Run::reserve_registers(std::int32_t count) {
    if (org_mode == ORG_PENDING) {
        take_pending_org(ORG_REG);
    } else if (org_mode != ORG_REG) {
        error("ORG mode conflict");
        return;
    }
    int bound = current_device ? current_device->register_file_size : 0;
    if (reg_address >= bound) fatal("Register file address out of range");
    if (current_device && !current_device->legacy() && count > 0) {
        // On a flash part the registers reserved must be general-purpose RAM.
        std::int32_t last =
            static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{reg_address} + count - 1, INT32_MAX));
        for (std::int32_t a = reg_address; a <= last; a++) {
            if (!is_general_purpose(*current_device, a)) {
                error("DS reaches 0x%x, which is no general-purpose RAM of PIC%s", static_cast<unsigned>(a),
                      current_device->name);
                break;
            }
        }
    }
    annotate_address(reg_address);
    reg_address =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(reg_address) + static_cast<std::uint32_t>(count));
}

}  // namespace tarvek
