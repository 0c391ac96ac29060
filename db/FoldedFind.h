#pragma once

#include <cstddef>

// Finds ASCII text in bytes without regard to ASCII case, sixteen places at a
// time: a place is looked at closely only when both its first and its last
// byte fit. SSE2 is part of every amd64 processor, so this needs no build
// flags and no check of the processor at run time; other processors get the
// same search a byte at a time.
namespace FoldedFind {

// The first place in [from, end) where the `size` bytes of `lower` (ASCII,
// lower case, not empty) begin, or end when there is none.
const char *find(const char *from, const char *end, const char *lower, size_t size);

} // namespace FoldedFind
