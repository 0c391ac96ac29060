#pragma once

#include <stdexcept>
#include <string>

// A run-time error of the encoder: a number and a description the caller shows.
// The encoder's own errors have number 1; a failed file write carries the
// system's error number.
class JpegEncoderError : public std::runtime_error
{
public:
    JpegEncoderError(int number, const std::string &description)
        : std::runtime_error(description), m_number(number)
    {
    }

    int number() const { return m_number; }
    std::string description() const { return what(); }

private:
    int m_number;
};
