// The names of the special-function registers of the flash parts, as
// their register files give them, for the messages of the bank check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvek {

struct DeviceInfo;

struct RegisterName {
    std::int16_t address;  // full data-memory address
    const char* name;
};

struct DeviceRegisterNames {
    const char* device;         // DeviceInfo::name
    const RegisterName* names;  // ascending by address
    std::size_t count;
};

// Generated from data/registers/ (codegen/register_name_table.cpp).
extern const DeviceRegisterNames register_name_table[];
extern const std::size_t register_name_table_size;

// The name of the register at full address `address` of `device`, or
// null when its register file names none there (RAM, a bank's mirror of
// another bank's register, the first table's devices).
const char* register_name(const DeviceInfo& device, int address);

}  // namespace tarvek
