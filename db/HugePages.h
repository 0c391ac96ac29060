#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

// Memory for the large stores of an open recordset, aligned so that the
// kernel can back it with huge pages: its first touch then costs one fault
// per 2 MB instead of one per 4 KB, which on a virtual machine is a good part
// of an open's time. Given back with std::free.
namespace HugePages {

constexpr size_t HugePage = size_t(2) << 20;

inline size_t roundUp(size_t bytes)
{
    return (bytes + HugePage - 1) / HugePage * HugePage;
}

// `bytes` is a multiple of HugePage.
inline char *allocate(size_t bytes)
{
    void *p = std::aligned_alloc(HugePage, bytes);
    if (!p)
        throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return static_cast<char *>(p);
}

// For the row indexes of a store: a vector of a huge page or more takes
// huge pages, a smaller one plain memory.
template <typename T>
struct Allocator {
    using value_type = T;

    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes >= HugePage)
            return reinterpret_cast<T *>(HugePages::allocate(roundUp(bytes)));
        void *p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) noexcept { std::free(p); }

    template <typename U>
    bool operator==(const Allocator<U> &) const noexcept
    {
        return true;
    }
};

} // namespace HugePages
