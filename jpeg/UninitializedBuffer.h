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
// Ones of half a huge page or more (the coefficients, a component's masks,
// the output) are rounded up to whole huge pages and marked so: a fresh
// process's first picture then takes a few large pages instead of thousands
// of small ones, each of which costs a fault. Only whole marked huge pages
// are backed that way, hence the rounding.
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
        if (bytes >= HugePage / 2) {
            const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
            p = std::aligned_alloc(HugePage, rounded);
            if (p)
                madvise(p, rounded, MADV_HUGEPAGE);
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
