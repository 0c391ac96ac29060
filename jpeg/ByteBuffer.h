#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jpeg/UninitializedBuffer.h"

// The file assembled in memory. Room is reserved up front from the size
// estimate; `ensure` grows it when the estimate falls short, so a write that
// has ensured its room needs no further checks.
namespace jpeg {

class ByteBuffer
{
public:
    explicit ByteBuffer(std::size_t reserve) : m_bytes(reserve) {}

    void ensure(std::size_t more)
    {
        if (m_size + more > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + more));
    }

    void put(std::uint8_t byte)
    {
        ensure(1);
        m_bytes[m_size++] = byte;
    }
    void put16(unsigned value) // big-endian, as every JPEG length and size
    {
        put(static_cast<std::uint8_t>(value >> 8));
        put(static_cast<std::uint8_t>(value));
    }

    // Unchecked writing after ensure().
    std::uint8_t *end() { return m_bytes.data() + m_size; }
    void advance(std::size_t n) { m_size += n; }

    std::size_t size() const { return m_size; }
    const std::uint8_t *data() const { return m_bytes.data(); }

private:
    UninitializedVector<std::uint8_t> m_bytes;
    std::size_t m_size = 0;
};

} // namespace jpeg
