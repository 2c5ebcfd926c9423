// The number display form: the rule's cases, the shortcut for whole numbers
// against the digit path, and the printed item on the screen.
#include "console/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "console/console.hpp"
#include "host/screen.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

struct Case {
  float value;
  const char* text;
};

float third(float numerator) {
  volatile float three = 3.0f;
  return numerator / three;
}

// The table of the display rule, then cases for each branch that the table
// leaves out: the carry that shortens the digits, the edges of the fixed
// form, the smallest and largest magnitudes, negative zero.
const Case cases[] = {
    {1.0f, " 1"},
    {2.5f, " 2.5"},
    {3.5f, " 3.5"},
    {65534.0f, " 65534"},
    {9999999.0f, " 9999999"},
    {10000000.0f, " 1E+07"},
    {10000004.0f, " 1E+07"},
    {10000005.0f, " 1.000001E+07"},
    {12345678.0f, " 1.234568E+07"},
    {16777216.0f, " 1.677722E+07"},
    {0.5f, " .5"},
    {third(1.0f), " .3333333"},
    {third(2.0f), " .6666667"},
    {0.0000001f, " .0000001"},
    {0.00000001f, " 1E-08"},
    {0.01234567f, " 1.234567E-02"},
    {1234567.5f, " 1234568"},
    {-2.5f, "-2.5"},
    {0.0f, " 0"},
    {std::numeric_limits<float>::max(), " 3.402823E+38"},
    // Beyond the table.
    {-0.0f, " 0"},
    {-1.0f, "-1"},
    {100.0f, " 100"},
    {1000000.0f, " 1000000"},
    {123456.7f, " 123456.7"},
    {0.1f, " .1"},
    {1.3f, " 1.3"},               // 1.2999999523: 12999999|5 carries to 13
    {0.0000012f, " .0000012"},    // e = -7, fixed
    {1.5e-7f, " 1.5E-07"},        // e = -8, exponent form
    {12345670.0f, " 1.234567E+07"},
    {99999992.0f, " 9.999999E+07"},
    {1e38f, " 1E+38"},            // 9.99999968E+37: the seven nines carry
    {1e-38f, " 9.999999E-39"},
    {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
    {-std::numeric_limits<float>::max(), "-3.402823E+38"},
    {-0.00000001f, "-1E-08"},
    {32767.5f, " 32767.5"},
    {16777215.0f, " 1.677722E+07"},
    {10000015.0f, " 1.000002E+07"},
    {9999999.5f, " 1E+07"},       // not a float: 10000000 is the nearest
};

std::string bits_of(float v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", unsigned(std::bit_cast<std::uint32_t>(v)));
  return buf;
}

// Both paths, under every host rounding mode: the digits are found with
// integer arithmetic only, so the mode must not move one of them.
TEST(FormatSingle, RuleCasesUnderEveryHostRoundingMode) {
  const int saved = std::fegetround();
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const auto& c : cases) {
      EXPECT_EQ(format_single(c.value), c.text) << bits_of(c.value) << " mode " << mode;
      EXPECT_EQ(format_single_by_digits(c.value), c.text) << bits_of(c.value) << " mode " << mode;
    }
  }
  std::fesetround(saved);
}

// The running count: every whole number the counter passes through, both
// signs, through the shortcut and through the digit path.
TEST(FormatSingle, WholeNumberShortcutAgreesWithTheDigitPath) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
  const std::uint32_t dense = 1u << 16, step = 61;
#else
  const std::uint32_t dense = 1u << 20, step = 7;  // prime strides keep every last digit
#endif
  for (std::uint32_t n = 0; n <= 16777216u; n += (n < dense ? 1 : step)) {
    const float v = float(n);
    ASSERT_EQ(format_single(v), format_single_by_digits(v)) << n;
    if (n % 13 == 0) {
      ASSERT_EQ(format_single(-v), format_single_by_digits(-v)) << n;
    }
  }
  ASSERT_EQ(format_single(16777216.0f), format_single_by_digits(16777216.0f));
  // Neighbours of whole numbers are not whole and must leave the shortcut.
  for (float v : {1.0f, 2.0f, 1000.0f, 8388608.0f, 16777216.0f}) {
    for (float w : {std::nextafter(v, 0.0f), std::nextafter(v, 1e30f)}) {
      ASSERT_EQ(format_single(w), format_single_by_digits(w)) << bits_of(w);
    }
  }
}

TEST(FormatSingle, CounterBeyond2To24KeepsShowingTheSameText) {
  volatile float one = 1.0f;
  float count = 16777214.0f;
  for (int i = 0; i < 10; ++i) count = count + one;
  EXPECT_EQ(format_single(count), " 1.677722E+07");
}

class NumberLine : public ::testing::Test {
 protected:
  void SetUp() override { init_console(&display, &sink, false); }
  std::string row_text(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(char(console.cells.at(row, c).ch));
    return s;
  }
  host::MemoryDisplay display;
  test::StringSink sink;
};

// The item is the text and one blank, then the statement ends: next row.
TEST_F(NumberLine, PrintsTheTextWithATrailingBlankThenEndsTheLine) {
  for (const auto& c : cases) {
    init_console(&display, &sink, false);
    const std::string item = std::string(c.text) + " ";
    locate(1, int(item.size()) + 1);
    screen_glyph('#');  // must survive
    locate(1, 1);
    print_number_line(c.value);
    EXPECT_EQ(row_text(1, 1, int(item.size()) + 1), item + "#") << c.text;
    EXPECT_EQ(console.cells.cursor_row, 2) << c.text;
    EXPECT_EQ(console.cells.cursor_column, 1) << c.text;
  }
}

// " 9999999 " is nine columns: from column 72 it fits exactly, from 73 the
// fit rule moves it to the next row.
TEST_F(NumberLine, FitRuleTakesTheTrailingBlankIntoAccount) {
  locate(5, 72);
  print_number_line(9999999.0f);
  EXPECT_EQ(row_text(5, 72, 80), " 9999999 ");
  EXPECT_EQ(console.cells.cursor_row, 6);
  EXPECT_EQ(console.cells.cursor_column, 1);

  locate(8, 73);
  print_number_line(9999999.0f);
  EXPECT_EQ(row_text(8, 73, 80), std::string(8, ' '));
  EXPECT_EQ(row_text(9, 1, 10), " 9999999  ");
  EXPECT_EQ(console.cells.cursor_row, 10);
  EXPECT_EQ(console.cells.cursor_column, 1);
}

}  // namespace
}  // namespace splarn
