#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

// Vectors whose new elements are left as they are instead of being zeroed:
// coefficient arrays and the output buffer are written in full before they
// are read, so zero-filling them first only costs a pass over the memory.
// Large ones are aligned for huge pages, which cuts the page faults of a
// fresh process's first picture.
namespace jpeg {

template<class T>
struct UninitializedAllocator
{
    using value_type = T;

    UninitializedAllocator() = default;
    template<class U>
    UninitializedAllocator(const UninitializedAllocator<U> &) {}

    T *allocate(std::size_t n)
    {
        constexpr std::size_t HugePage = std::size_t(2) << 20;
        const std::size_t bytes = n * sizeof(T);
        void *p = nullptr;
        if (bytes >= HugePage) {
            p = std::aligned_alloc(HugePage, (bytes + HugePage - 1) / HugePage * HugePage);
            if (p)
                madvise(p, bytes, MADV_HUGEPAGE);
        } else {
            p = std::malloc(bytes ? bytes : 1);
        }
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t) { std::free(p); }

    template<class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void *>(p)) U; // default-initialized: left as is
        else
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const UninitializedAllocator &, const UninitializedAllocator &) { return true; }
};

template<class T>
using UninitializedVector = std::vector<T, UninitializedAllocator<T>>;

} // namespace jpeg
