// Large blocks of memory for the symbol tables.
#pragma once

#include <cstddef>
#include <utility>

namespace tarvek {

// A zeroed block of memory, owned. From 16 KiB up it is taken straight from
// the system, whose pages come zeroed when first touched: the allocator's
// zeroed blocks are cleared by hand, every page at once, even in a run that
// stores a handful of names. From 2 MiB up it is aligned to 2 MiB and,
// where the system offers them, backed by huge pages: a table of hundreds
// of thousands of names is read at random, and over small pages nearly
// every such read would also miss the processor's cache of address
// translations. Throws std::bad_alloc.
class PageBuffer {
public:
    static constexpr std::size_t huge_page = std::size_t{2} << 20;
    static constexpr std::size_t mapped_from = std::size_t{16} << 10;

    PageBuffer() = default;
    explicit PageBuffer(std::size_t bytes);
    PageBuffer(PageBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    PageBuffer& operator=(PageBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~PageBuffer();

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tarvek
