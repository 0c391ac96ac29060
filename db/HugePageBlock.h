#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

// Memory for the large stores of an open recordset, aligned so that the
// kernel can back it with huge pages: its first touch then costs one fault
// per 2 MB instead of one per 4 KB, which on a virtual machine is a good part
// of an open's time. Given back with std::free.
namespace HugePageBlock {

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

} // namespace HugePageBlock
