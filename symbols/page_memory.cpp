/*
 * Allocates PageBuffer blocks: on Linux, small ones from calloc and larger ones by anonymous mmap,
 * trimmed to 2 MiB alignment from 2 MiB up; elsewhere all come from calloc. The destructor frees
 * or unmaps according to mapped_.
 */
#include "symbols/page_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvek {

#if defined(__linux__)

// For a huge-page block, maps one huge page more than asked, then gives
// back the parts before and after the aligned range.
PageBuffer::PageBuffer(std::size_t bytes) : size_(bytes) {
    if (bytes < mapped_from_) {
        data_ = static_cast<char*>(std::calloc(bytes, 1));
        if (!data_) throw std::bad_alloc();
        return;
    }
    mapped_ = true;
    if (bytes < huge_page) {
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(mapped);
        return;
    }
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB, mapped as 6 MiB so that an aligned 4 MiB
    // range fits inside.
    std::size_t length = (bytes + huge_page - 1) & ~(huge_page - 1);
    void* mapped = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(mapped);
    auto aligned = (start + huge_page - 1) & ~(std::uintptr_t{huge_page} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    // The tail is what lies past the aligned range; when the mapping starts aligned, it is the
    // whole extra huge page.
    if (std::size_t tail = start + huge_page - aligned) munmap(reinterpret_cast<void*>(aligned + length), tail);
    data_ = reinterpret_cast<char*>(aligned);
    // The rounded length, so the destructor unmaps exactly the range that stays mapped.
    size_ = length;
    madvise(data_, length, MADV_HUGEPAGE);  // a hint: without huge pages the block still works
}

PageBuffer::~PageBuffer() {
    if (!data_) return;
    if (!mapped_)
        std::free(data_);
    else
        munmap(data_, size_);
}

#else

PageBuffer::PageBuffer(std::size_t bytes) : data_(static_cast<char*>(std::calloc(bytes, 1))), size_(bytes) {
    if (!data_) throw std::bad_alloc();
}

PageBuffer::~PageBuffer() { std::free(data_); }

#endif

}  // namespace tarvek
