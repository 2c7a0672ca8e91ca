/*
 * Looks up the register files and vendor headers built into the program by name, using a binary
 * search over their name-sorted tables, and builds or recognises the "<built-in>/" path such a
 * text is read under.
 */
#include "input/shipped_files.h"

#include <algorithm>

namespace tarvek {

namespace {

std::optional<std::string_view> find_in(const ShippedFile* files, std::size_t count, std::string_view name) {
    const ShippedFile* end = files + count;
    const ShippedFile* found =
        std::lower_bound(files, end, name, [](const ShippedFile& f, std::string_view n) { return f.name < n; });
    // lower_bound stops at the first name not less than the one sought, so only an exact match
    // counts; "p16f" finds no "p16f628a.inc".
    if (found == end || found->name != name) return std::nullopt;
    return found->text;
}

}  // namespace

std::optional<std::string_view> shipped_file(std::string_view name) {
    return find_in(shipped_files, shipped_file_count, name);
}

std::optional<std::string_view> vendor_file(std::string_view name) {
    return find_in(vendor_files, vendor_file_count, name);
}

std::string built_in_path(std::string_view name) { return std::string(BUILT_IN_PREFIX) + std::string(name); }

// substr clamps to the path's length, so a shorter path simply compares unequal.
bool is_built_in_path(std::string_view path) { return path.substr(0, BUILT_IN_PREFIX.size()) == BUILT_IN_PREFIX; }

}  // namespace tarvek
