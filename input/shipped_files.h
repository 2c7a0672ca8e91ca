// The register files shipped with tarvek (include/*.inc), built into the
// program: INCLUDE finds them, after every directory on disk, wherever the
// binary is (built elsewhere, installed, or copied alone). The table is
// generated at build time by tools/registers/embed_inc.cmake.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvek {

struct ShippedFile {
    std::string_view name;  // p16f628a.inc
    std::string_view text;
};

// Sorted by name.
extern const ShippedFile shipped_files[];
extern const std::size_t shipped_file_count;

// The processor headers of Microchip's assembler dialect
// (include/microchip/*.inc), sorted by name.
extern const ShippedFile vendor_files[];
extern const std::size_t vendor_file_count;

// The text of the processor header of this name (named in lower case),
// for the dialect's #include; none when tarvek ships no such header.
std::optional<std::string_view> vendor_file(std::string_view name);

// The text of the shipped file of this name, as written (register files
// are named in lower case); none when tarvek ships no such file.
std::optional<std::string_view> shipped_file(std::string_view name);

// The name a built-in file is read under, for messages and the listing:
// "<built-in>/p16f628a.inc".
constexpr std::string_view BUILT_IN_PREFIX = "<built-in>/";
std::string built_in_path(std::string_view name);
bool is_built_in_path(std::string_view path);

}  // namespace tarvek
