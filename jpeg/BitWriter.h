#pragma once

#include "jpeg/ByteBuffer.h"

#include <cstdint>

// Packs entropy-coded bits into bytes, most significant bit first. A byte FF
// is followed by a stuffed 00 so a decoder never mistakes data for a marker.
namespace jpeg {

class BitWriter
{
public:
    explicit BitWriter(ByteBuffer &out) : m_out(out) {}

    // Appends the low `count` bits of `bits` (count <= 32). The caller has
    // ensured room for what it writes: at most 8 bytes per 32 bits.
    void put(std::uint32_t bits, int count)
    {
        m_acc = (m_acc << count) | (bits & ((std::uint64_t(1) << count) - 1));
        m_count += count;
        if (m_count >= 32)
            emitWord();
    }

    // Ends the scan: writes what is left and fills the last byte with 1-bits.
    void flush()
    {
        while (m_count >= 8)
            emitByte();
        if (m_count > 0) {
            const int pad = 8 - m_count;
            m_acc = (m_acc << pad) | ((1u << pad) - 1);
            m_count = 8;
            emitByte();
        }
        m_acc = 0;
        m_count = 0;
    }

private:
    void emitByte()
    {
        const std::uint8_t byte = static_cast<std::uint8_t>(m_acc >> (m_count - 8));
        std::uint8_t *p = m_out.end();
        p[0] = byte;
        p[1] = 0;
        m_out.advance(byte == 0xFF ? 2 : 1);
        m_count -= 8;
    }

    void emitWord()
    {
        const std::uint32_t word = static_cast<std::uint32_t>(m_acc >> (m_count - 32));
        // Common case: no FF byte among the four, store them at once.
        const std::uint32_t inverted = ~word;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            std::uint8_t *p = m_out.end();
            p[0] = static_cast<std::uint8_t>(word >> 24);
            p[1] = static_cast<std::uint8_t>(word >> 16);
            p[2] = static_cast<std::uint8_t>(word >> 8);
            p[3] = static_cast<std::uint8_t>(word);
            m_out.advance(4);
            m_count -= 32;
        } else {
            for (int i = 0; i < 4; ++i)
                emitByte();
        }
    }

    ByteBuffer &m_out;
    std::uint64_t m_acc = 0;
    int m_count = 0;
};

} // namespace jpeg
