// Hover texts for the words of a source that are no names the program
// defines: the statement words pagesel and banksel, the functions high and
// low, a CONFIG field or setting of a flash part, and the device named by
// DEVICE. Each takes the editor line and the byte range of the word in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvek {
struct DeviceInfo;
}

namespace tarvek::lsp {

// A word that the line's statement gives its meaning: a CONFIG field or
// setting of `device` (a flash part), or a device's name after DEVICE.
// Empty when the word is none of these.
std::string operand_help(std::string_view line, std::size_t begin, std::size_t end, const DeviceInfo* device);

// pagesel and banksel (what they emit on `device`, or on either core when
// there is none), high( and low(, __DEVICE and a device's own symbol
// (__16F628A). Empty for any other word; the caller asks only when the
// program defines no symbol of that name.
std::string keyword_help(std::string_view line, std::size_t begin, std::size_t end, const DeviceInfo* device);

// What the device is: core, memories, how CONFIG names its settings, its
// register file.
std::string device_help(const DeviceInfo& device);

}  // namespace tarvek::lsp
