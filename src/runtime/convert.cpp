// Conversions between the flow's single-precision counters and its signed
// 16-bit integers, and the checked increment of the counted loop.
//
// to_int16 rounds to nearest with ties to even.  It works on the bits of
// the value with integer arithmetic only, so the result is the same whatever
// rounding mode the host's floating-point unit is in and whatever the
// compiler was told about floating point (-ffast-math cannot fold away the
// not-a-number test or the tie rule).
#include "runtime/convert.hpp"

#include <bit>

#include "runtime/error.hpp"

namespace splarn {

float to_single(std::int16_t value) {
  // Every 16-bit integer has at most 16 significant bits: exact.
  return static_cast<float>(value);
}

std::int16_t to_int16(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const int biased = int((bits >> 23) & 0xFFu);
  const std::uint32_t fraction = bits & 0x7FFFFFu;

  // Infinity and not-a-number: an invalid store, reported as "Overflow".
  if (biased == 0xFF) raise_error(err::overflow);

  // |value| = significand * 2^shift_left with a 24-bit significand.
  // Zero and the denormals (biased 0) are far below one half: they give 0.
  std::int32_t magnitude = 0;
  if (biased != 0) {
    const std::uint32_t significand = fraction | 0x800000u;
    const int exponent = biased - 150;  // value = significand * 2^exponent
    if (exponent >= 0) {
      // Already whole, and at least 2^23: never inside the 16-bit range.
      raise_error(err::overflow);
    }
    const int shift = -exponent;  // 1 .. 149
    if (shift <= 24) {
      const std::uint32_t whole = significand >> shift;
      const std::uint32_t rest = significand & ((1u << shift) - 1u);
      const std::uint32_t half = 1u << (shift - 1);
      std::uint32_t rounded = whole;
      if (rest > half || (rest == half && (whole & 1u) != 0)) ++rounded;
      // At most 2^23, so it fits; the range test below decides.
      magnitude = std::int32_t(rounded);
    }
    // shift > 24: |value| < 2^24 * 2^-25 = 0.5, rounds to 0.
  }

  const std::int32_t result = negative ? -magnitude : magnitude;
  if (result < -32768 || result > 32767) raise_error(err::overflow);
  return static_cast<std::int16_t>(result);
}

std::int16_t increment_int16(std::int16_t value) {
  // The overflow is caught before the sum is stored: the caller's variable
  // keeps 32767.
  if (value == 32767) raise_error(err::overflow);
  return static_cast<std::int16_t>(value + 1);
}

}  // namespace splarn
