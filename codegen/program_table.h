// A table by program address that holds only as much as has been written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvek {

constexpr int CODE_IMAGE_SIZE = 16384;  // the largest program memory of any device

// Cells past the last address written read as the table's empty value, so
// a small program costs a small table: filled for the largest program
// memory of all at once, three such tables were most of the page faults of
// assembling a small file.
template <typename T>
class ProgramTable {
public:
    explicit ProgramTable(T empty) : empty_(empty) {}

    T operator[](std::int32_t address) const {
        auto at = static_cast<std::size_t>(address);  // a negative address is past the end
        return at < cells_.size() ? cells_[at] : empty_;
    }

    // The cell at `address` (0 .. CODE_IMAGE_SIZE - 1), to write.
    T& cell(std::int32_t address) {
        auto at = static_cast<std::size_t>(address);
        if (at >= cells_.size()) cells_.resize(at + 1, empty_);
        return cells_[at];
    }

    // The first `words` cells in a row, for code that walks a whole program memory.
    const T* cover(std::size_t words) {
        words = std::min(words, static_cast<std::size_t>(CODE_IMAGE_SIZE));
        if (cells_.size() < words) cells_.resize(words, empty_);
        return cells_.data();
    }

private:
    std::vector<T> cells_;
    T empty_;
};

}  // namespace tarvek
