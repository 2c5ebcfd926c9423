// Number conversions between single precision and signed 16-bit integers.
#pragma once

#include <cstdint>

namespace splarn {

// Exact: every 16-bit integer is a single-precision value.
float to_single(std::int16_t value);
// Nearest integer, ties to even, whatever the host's rounding mode;
// "Overflow" outside -32768..32767 and for a value that is not a number.
std::int16_t to_int16(float value);
// value + 1 in signed 16-bit arithmetic; "Overflow" past 32767.
std::int16_t increment_int16(std::int16_t value);

}  // namespace splarn
