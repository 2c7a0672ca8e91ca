// Large blocks of memory for the symbol tables.
#pragma once

#include <cstddef>
#include <utility>

namespace tarvek {

// A zeroed block of memory, owned. From 16 KiB up it is taken straight from
// the system, whose pages come zeroed when first touched: the allocator's
// zeroed blocks are cleared by hand, every page at once, even in a run that
// stores a handful of names. (A process that keeps freed memory for its
// next runs, as the language server does, has blocks under 2 MiB come from
// the allocator instead: see map_below_huge_pages.) From 2 MiB up it is
// aligned to 2 MiB and, where the system offers them, backed by huge
// pages: a table of hundreds of thousands of names is read at random, and
// over small pages nearly every such read would also miss the processor's
// cache of address translations. Throws std::bad_alloc.
class PageBuffer {
public:
    static constexpr std::size_t huge_page = std::size_t{2} << 20;

    // Whether blocks from 16 KiB to 2 MiB are mapped from the system (the
    // default) or taken from the allocator, whose freed memory a process
    // may keep; set before any block is made.
    static void map_below_huge_pages(bool map) { mapped_from_ = map ? std::size_t{16} << 10 : huge_page; }

    PageBuffer() = default;
    explicit PageBuffer(std::size_t bytes);
    PageBuffer(PageBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          mapped_(std::exchange(other.mapped_, false)) {}
    PageBuffer& operator=(PageBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(mapped_, other.mapped_);
        return *this;
    }
    ~PageBuffer();

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    inline static std::size_t mapped_from_ = std::size_t{16} << 10;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;  // from mmap, else from calloc
};

}  // namespace tarvek
