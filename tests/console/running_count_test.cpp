// The running count's text against format_single of the same count in
// single precision: every count where the number of digits changes, the
// seven-digit rounding from 10000000 on, the end of exact whole numbers at
// 16777216 and the rounded counts above it, and far larger counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "console/number.hpp"

namespace splarn {
namespace {

std::string expected_text(std::uint64_t n) { return format_single(static_cast<float>(n)) + " "; }

// Steps a count from `first` through `last`, comparing the text at each.
void check_range(std::uint64_t first, std::uint64_t last) {
  RunningCount c(first);
  ASSERT_EQ(c.value(), first);
  ASSERT_EQ(c.text(), expected_text(first)) << first;
  while (c.value() < last) {
    c.step();
    if (c.text() != expected_text(c.value())) {
      ADD_FAILURE() << "count " << c.value() << ": \"" << c.text() << "\" instead of \""
                    << expected_text(c.value()) << "\"";
      return;
    }
  }
}

TEST(RunningCount, StepsGiveTheTextOfFormatSingle) {
  // From the first line, through one to six digits.
  check_range(0, 1'100'000);
  // Around every further change in the number of digits, and the seven-digit
  // rounding of eight-digit counts.
  for (std::uint64_t p : {10'000'000ull, 100'000'000ull, 1'000'000'000ull, 10'000'000'000ull}) {
    SCOPED_TRACE(p);
    check_range(p - 20'000, p + 20'000);
  }
  // 9999995 .. 10000005: rounds to 1E+07 on the eighth digit alone.
  check_range(9'999'990, 10'000'100);
  // The last whole numbers single precision holds, and the counts above
  // 2^24 that it rounds to even neighbours.
  check_range(16'777'216 - 50'000, 16'777'216 + 400'000);
  check_range(33'554'432 - 1'000, 33'554'432 + 1'000);
}

TEST(RunningCount, LargeCountsGiveTheTextOfFormatSingle) {
  const std::uint64_t samples[] = {
      99'999'950ull, 99'999'999ull, 123'456'789ull, 999'999'950ull, 4'294'967'295ull, 4'294'967'296ull,
      999'999'999'999'999ull, 9'999'999'999'999'999ull, 10'000'000'000'000'000ull, 1ull << 53, (1ull << 53) + 1,
      12'345'678'901'234'567'890ull, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t n : samples) {
    EXPECT_EQ(format_whole_count(n), format_single(static_cast<float>(n))) << n;
    RunningCount c(n);
    EXPECT_EQ(c.text(), expected_text(n)) << n;
  }
  // Every power of two and its neighbours.
  for (int b = 0; b < 64; ++b)
    for (std::uint64_t n : {(1ull << b) - 1, 1ull << b, (1ull << b) + 1})
      EXPECT_EQ(format_whole_count(n), format_single(static_cast<float>(n))) << n;
}

}  // namespace
}  // namespace splarn
