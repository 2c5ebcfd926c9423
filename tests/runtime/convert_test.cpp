// The conversions between single precision and 16-bit integers, and the
// split point of the cut that they decide.
#include "runtime/convert.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "runtime/error.hpp"

namespace splarn {
namespace {

// The integer, or nullopt with the raised code stored in *code.
std::optional<int> convert(float v, std::uint16_t* code) {
  try {
    return to_int16(v);
  } catch (const RunTimeError& e) {
    *code = e.code;
    return std::nullopt;
  }
}

struct Nearest {
  float value;
  int expected;
};

// Ties to even, and everything just either side of a tie.
const Nearest nearest_cases[] = {
    {0.0f, 0},        {-0.0f, 0},         {0.5f, 0},          {1.5f, 2},
    {2.5f, 2},        {3.5f, 4},          {-0.5f, 0},         {-1.5f, -2},
    {-2.5f, -2},      {-3.5f, -4},        {32766.5f, 32766},  {-32768.5f, -32768},
    {32767.0f, 32767}, {-32768.0f, -32768}, {0.49999997f, 0},  {0.50000006f, 1},
    {2.4999998f, 2},  {2.5000002f, 3},    {-2.5000002f, -3},  {1.0e-45f, 0},
    {-1.0e-45f, 0},   {1.17549435e-38f, 0}, {0.99999994f, 1},  {32767.498f, 32767},
    {-32768.496f, -32768}, {4095.5f, 4096}, {4094.5f, 4094},    {0.75f, 1},
};

// The integer is computed from the bits, so the host's rounding mode must
// not change it: every case under every mode.
TEST(ToInt16, RoundsToNearestTiesToEvenUnderEveryHostRoundingMode) {
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const int saved = std::fegetround();
  for (int mode : modes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const auto& c : nearest_cases) {
      std::uint16_t code = 0;
      auto got = convert(c.value, &code);
      EXPECT_EQ(got, std::optional<int>(c.expected))
          << "value " << c.value << " (bits " << std::hex << std::bit_cast<std::uint32_t>(c.value)
          << std::dec << ") mode " << mode << " code " << code;
    }
  }
  std::fesetround(saved);
}

TEST(ToInt16, OverflowOutsideTheRangeAndForValuesThatAreNotNumbers) {
  const float cases[] = {
      32767.5f, 32768.0f, 40000.0f, -32768.504f, -32769.0f, -32769.5f, 65535.0f,
      8388608.0f, 16777216.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
      std::bit_cast<float>(0x7F800001u),  // signalling not-a-number
  };
  for (float v : cases) {
    std::uint16_t code = 0;
    EXPECT_EQ(convert(v, &code), std::nullopt) << "value bits " << std::hex << std::bit_cast<std::uint32_t>(v);
    EXPECT_EQ(code, err::overflow) << "value bits " << std::hex << std::bit_cast<std::uint32_t>(v);
  }
}

// Around every integer of the range and just past its ends: the integer,
// the halves either side and the floats next to each of them, against the
// rounding done another way (floor and an exact difference in long double).
TEST(ToInt16, AgreesWithAnExactReferenceAroundEveryIntegerAndHalf) {
  for (int k = -32770; k <= 32770; ++k) {
    for (float centre : {float(k), float(k) + 0.5f}) {
      float v = std::nextafter(std::nextafter(centre, -1e9f), -1e9f);
      for (int step = 0; step < 5; ++step, v = std::nextafter(v, 1e9f)) {
        const long double x = v;
        const long double below = std::floor(x);
        const long double diff = x - below;  // exact
        long double r = below;
        if (diff > 0.5L || (diff == 0.5L && std::fmod(below, 2.0L) != 0)) r = below + 1;
        std::uint16_t code = 0;
        auto got = convert(v, &code);
        if (r < -32768 || r > 32767) {
          ASSERT_EQ(got, std::nullopt) << "bits " << std::hex << std::bit_cast<std::uint32_t>(v);
          ASSERT_EQ(code, err::overflow);
        } else {
          ASSERT_EQ(got, std::optional<int>(int(r))) << "bits " << std::hex << std::bit_cast<std::uint32_t>(v);
        }
      }
    }
  }
}

// Exact under every host rounding mode: the value and its way back through
// to_int16, for every 16-bit integer, checked against the bits.
TEST(ToSingle, IsExactAndRoundTripsUnderEveryHostRoundingMode) {
  const int saved = std::fegetround();
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    SCOPED_TRACE("mode " + std::to_string(mode));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(to_single(1)), 0x3F800000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(to_single(2)), 0x40000000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(to_single(-32768)), 0xC7000000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(to_single(32767)), 0x46FFFE00u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(to_single(0)), 0u);  // +0, not -0
    for (int i = -32768; i <= 32767; ++i) {
      const float f = to_single(std::int16_t(i));
      // The integer read back from the bits, without the floating-point unit.
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
      const int exponent = int((bits >> 23) & 0xFF) - 150;
      const std::int64_t significand = (bits & 0x7FFFFF) | 0x800000;
      std::int64_t value = 0;
      if (bits != 0) value = exponent >= 0 ? significand << exponent : significand >> -exponent;
      if (bits >> 31) value = -value;
      ASSERT_EQ(value, i);
      ASSERT_EQ(to_int16(f), i);
    }
  }
  std::fesetround(saved);
}

TEST(IncrementInt16, AddsOneAndOverflowsPast32767) {
  EXPECT_EQ(increment_int16(1), 2);
  EXPECT_EQ(increment_int16(-1), 0);
  EXPECT_EQ(increment_int16(-32768), -32767);
  EXPECT_EQ(increment_int16(32766), 32767);
  std::int16_t index = 32767;
  try {
    index = increment_int16(index);
    ADD_FAILURE() << "no overflow";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, err::overflow);
  }
  EXPECT_EQ(index, 32767);  // the caller's variable keeps its value
}

// How a counted number of lines becomes the number of lines of part one:
// the count halved in single precision, then to_int16; with 65534 lines the
// copy loop's increment then overflows after line 32767.
TEST(SplitPoint, FromLineCountToPartOneLines) {
  struct Row {
    float line_count;
    float half;
    std::optional<int> part_one;  // nullopt: to_int16 raises Overflow
  };
  const Row rows[] = {
      {0, 0, 0},          {1, 0.5f, 0},       {2, 1, 1},          {3, 1.5f, 2},
      {5, 2.5f, 2},       {7, 3.5f, 4},       {9, 4.5f, 4},       {11, 5.5f, 6},
      {65533, 32766.5f, 32766}, {65534, 32767, 32767}, {65535, 32767.5f, std::nullopt},
      {65536, 32768, std::nullopt}, {16777216, 8388608, std::nullopt},
  };
  for (const auto& r : rows) {
    volatile float two = 2.0f;
    const float half = r.line_count / two;
    EXPECT_EQ(half, r.half) << r.line_count;
    std::uint16_t code = 0;
    EXPECT_EQ(convert(half, &code), r.part_one) << r.line_count;
    if (!r.part_one) {
      EXPECT_EQ(code, err::overflow);
    }
  }

  // The loop over 32767 lines: the increment after the last one overflows.
  const std::int16_t part_one_lines = to_int16(65534.0f / 2.0f);
  std::int16_t index = 1;
  int copied = 0;
  std::uint16_t code = 0;
  try {
    while (index <= part_one_lines) {
      ++copied;
      index = increment_int16(index);
    }
  } catch (const RunTimeError& e) {
    code = e.code;
  }
  EXPECT_EQ(copied, 32767);
  EXPECT_EQ(code, err::overflow);
}

TEST(SplitPoint, LineCounterStopsGrowingAt2To24) {
  volatile float one = 1.0f;
  float count = 16777215.0f;
  count = count + one;
  EXPECT_EQ(count, 16777216.0f);
  count = count + one;  // 16777217 is a tie between ...216 and ...218: even wins
  EXPECT_EQ(count, 16777216.0f);
  std::uint16_t code = 0;
  EXPECT_EQ(convert(count / 2.0f, &code), std::nullopt);
  EXPECT_EQ(code, err::overflow);
}

}  // namespace
}  // namespace splarn
