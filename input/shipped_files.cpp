#include "input/shipped_files.h"

#include <algorithm>

namespace tarvek {

std::optional<std::string_view> shipped_file(std::string_view name) {
    const ShippedFile* end = shipped_files + shipped_file_count;
    const ShippedFile* found =
        std::lower_bound(shipped_files, end, name, [](const ShippedFile& f, std::string_view n) { return f.name < n; });
    if (found == end || found->name != name) return std::nullopt;
    return found->text;
}

std::string built_in_path(std::string_view name) { return std::string(BUILT_IN_PREFIX) + std::string(name); }

bool is_built_in_path(std::string_view path) { return path.substr(0, BUILT_IN_PREFIX.size()) == BUILT_IN_PREFIX; }

}  // namespace tarvek
