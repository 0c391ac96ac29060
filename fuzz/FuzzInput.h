#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// Reads a fuzzer's input front to back as small numbers and byte strings;
// past the end everything reads as zero or empty, so every input is usable.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t number(int bytes)
    {
        std::uint32_t n = 0;
        for (int i = 0; i < bytes; ++i)
            n = n << 8 | byte();
        return n;
    }
    // A string of up to `max` bytes, its length read first.
    std::string bytes(std::size_t max)
    {
        const std::size_t n = std::min<std::size_t>(byte() % (max + 1), size_ - pos_);
        std::string s(reinterpret_cast<const char *>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    // Whatever is left.
    std::string rest()
    {
        std::string s(reinterpret_cast<const char *>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return s;
    }
    std::size_t left() const { return size_ - pos_; }
    const std::uint8_t *here() const { return data_ + pos_; }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Ends the run as a crash, so that libFuzzer keeps the input.
[[noreturn]] void fuzzFailure(const char *what, const std::string &detail = {});
