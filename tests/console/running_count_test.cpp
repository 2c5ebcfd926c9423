// The running count's text against format_single of the same count in
// single precision: every count where the number of digits changes, the
// seven-digit rounding from 10000000 on, the end of exact whole numbers at
// 16777216 and the rounded counts above it, and far larger counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "console/console.hpp"
#include "console/number.hpp"
#include "host/screen.hpp"
#include "support/twins.hpp"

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

// Past the fixed form the text is composed only where it changes: a step
// through the counts of one text lands on the last of them, and the count
// after it shows another text.  Around every change of digits, of the
// spacing of single precision and of the general path.
TEST(RunningCount, StepsThroughOneTextEndWhereTheTextChanges) {
  const std::uint64_t around[] = {10'000'000ull,     16'777'216ull,        33'554'432ull,
                                  100'000'000ull,    134'217'728ull,       1'000'000'000ull,
                                  4'294'967'296ull,  1'000'000'000'000ull, 1ull << 53,
                                  4'999'999'999'999'000ull};
  for (std::uint64_t p : around) {
    SCOPED_TRACE(p);
    RunningCount c(p - std::min<std::uint64_t>(p - 9'999'999, 3000));
    std::uint64_t texts = 0;
    while (c.value() < p + 200'000 && texts < 400) {
      const std::uint64_t before = c.value();
      const std::uint64_t most = 1 + (texts % 7 == 3 ? 3 : 1'000'000'000);
      const std::uint64_t k = c.step_same_text(most);
      ASSERT_EQ(c.value(), before + k);
      ASSERT_EQ(c.text(), expected_text(c.value()));
      ASSERT_EQ(expected_text(before + 1), c.text()) << "the first count of the stretch";
      if (k < most) {
        ASSERT_NE(expected_text(c.value() + 1), c.text()) << "stopped at " << c.value() << " before the change";
      }
      // The plain step from here gives the next text too.
      RunningCount next = c;
      next.step();
      ASSERT_EQ(next.text(), expected_text(c.value() + 1));
      ++texts;
    }
  }
}

}  // namespace
}  // namespace splarn

namespace splarn {
namespace {

// The counts of a run written in one piece against one locate and one print
// per count: the same bytes on redirected output (around the change to the
// exponent form too), the same cursor and output column; and nothing taken
// where the console must draw or echo each count.
class CountLinesTest : public ::testing::Test {
 protected:
  host::MemoryDisplay display;
  test::StringSink out, printer;
};

TEST_F(CountLinesTest, OnePieceWritesWhatEachPrintWrites) {
  // Runs that start and stop inside a ten, and cross the place where a
  // digit is added.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 1000}, {3, 997}, {99'995, 1003}, {9'999'000, 1000}, {9'998'001, 1997}, {16'777'000, 1000}};
  for (const auto& [start, first] : cases) {
    SCOPED_TRACE(start);
    out.data.clear();
    init_console(&display, &out, true, &printer);
    print_line("Lines Counted:");
    RunningCount one_by_one(start);
    for (int i = 0; i < 2500; ++i) {
      locate(12, 16);
      one_by_one.step();
      print_count_line(one_by_one);
    }
    const std::string want = out.data;
    const int row = console.cells.cursor_row, column = console.cells.cursor_column, output_column = console.output_column;

    out.data.clear();
    init_console(&display, &out, true, &printer);
    print_line("Lines Counted:");
    RunningCount piece(start);
    ASSERT_TRUE(print_count_lines(piece, first, 12, 16));
    ASSERT_TRUE(print_count_lines(piece, 2500 - first, 12, 16));
    EXPECT_EQ(piece.value(), one_by_one.value());
    const auto diff = std::mismatch(want.begin(), want.end(), out.data.begin(), out.data.end());
    EXPECT_TRUE(out.data == want) << "first difference at byte " << (diff.first - want.begin()) << " of "
                                  << want.size() << ": \"" << want.substr(std::size_t(diff.first - want.begin()), 40)
                                  << "\" against \"" << out.data.substr(std::size_t(diff.second - out.data.begin()), 40)
                                  << "\"";
    EXPECT_EQ(console.cells.cursor_row, row);
    EXPECT_EQ(console.cells.cursor_column, column);
    EXPECT_EQ(console.output_column, output_column);
  }
}

// On the screen a run drawn as what its counts leave on the row leaves the
// cells and the cursor that drawing every count leaves, from an empty row
// and from a longer text left on it, across the places where a digit is
// added, into the exponent form (shorter texts after longer ones) and past
// the last whole number single precision holds.
TEST_F(CountLinesTest, TheScreenKeepsWhatEachCountLeaves) {
  for (std::uint64_t start : {0ull, 5ull, 99'990ull, 9'996'000ull, 9'999'000ull, 16'775'000ull, 33'553'000ull,
                              99'997'000ull, 999'996'000ull}) {
    for (bool old_text : {false, true}) {
      SCOPED_TRACE(std::to_string(start) + (old_text ? ", old text on the row" : ""));
      auto begin = [&] {
        init_console(&display, nullptr, false, &printer);
        if (old_text) {
          locate(12, 10);
          print_text(std::string(40, 'w'));
        }
      };
      begin();
      RunningCount one_by_one(start);
      for (int i = 0; i < 3999; ++i) {
        locate(12, 16);
        one_by_one.step();
        print_count_line(one_by_one);
      }
      const host::ScreenCells want = console.cells;

      begin();
      RunningCount run(start);
      ASSERT_TRUE(print_count_lines(run, 1000, 12, 16));
      ASSERT_TRUE(print_count_lines(run, 2999, 12, 16));
      EXPECT_EQ(run.value(), one_by_one.value());
      EXPECT_EQ(run.text(), one_by_one.text());
      EXPECT_TRUE(console.cells.cell == want.cell);
      EXPECT_EQ(console.cells.cursor_row, want.cursor_row);
      EXPECT_EQ(console.cells.cursor_column, want.cursor_column);
      EXPECT_EQ(printer.data, "");
    }
  }
}

// Where the last count could not stand for the others, nothing is done and
// the caller shows each count: the printer echo takes every count, a line end on
// the view's last row scrolls, and on redirected output an output that
// stands after an item could start a new line by the fit rule.
TEST_F(CountLinesTest, EachCountIsShownWhereTheLastCannotStandForThem) {
  RunningCount count;
  init_console(&display, nullptr, false, &printer);
  set_printer_echo(true);
  EXPECT_FALSE(print_count_lines(count, 10, 12, 16));
  set_printer_echo(false);
  EXPECT_FALSE(print_count_lines(count, 10, console.view.bottom, 16));
  init_console(&display, &out, true, &printer);
  set_printer_echo(true);
  EXPECT_FALSE(print_count_lines(count, 10, 12, 16));
  set_printer_echo(false);
  print_text("x");  // the output stands after an item, not at a line's start
  EXPECT_FALSE(print_count_lines(count, 10, 12, 16));
  EXPECT_EQ(count.value(), 0u);
  EXPECT_EQ(out.data, "x");
  EXPECT_EQ(printer.data, "");
}

}  // namespace
}  // namespace splarn
