// The display form of single-precision numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/error.hpp"

namespace splarn {

// Sign character (" " or "-") and body: " 1", " 2.5", " 1E+07", " .5".
ByteString format_single(float v);

// One item: format_single(v) + " ", then the end of the print statement.
void print_number_line(float v);

// The running count of a counting pass and its display text, kept side by
// side: text() is always format_single(float(value())) followed by the
// item's blank, but a step costs a few byte stores instead of a conversion.
// In the fixed form (up to 9999999) the decimal digits are stepped in
// place; past it the text is composed only where it changes (single
// precision and the seven shown digits give the same text to ten counts
// and more), and the step in between is one compare.
class RunningCount {
 public:
  explicit RunningCount(std::uint64_t start = 0);
  void step();
  // Steps once, then on through the counts after it that show the same
  // text, at most `most` steps in all (most >= 1); the steps taken.  In the
  // fixed form every count has a text of its own: one step.
  std::uint64_t step_same_text(std::uint64_t most);
  std::uint64_t value() const { return n_; }
  std::string_view text() const { return std::string_view(text_, std::size_t(text_len_)); }
  // Steps the count up to `most` times and writes each text followed by
  // CR LF at `to`, as long as `room` bytes hold another; returns how many
  // counts it wrote, with `used` the bytes.  The same bytes as step() and
  // text() count by count, at a few stores per count.
  std::uint64_t step_lines(char* to, std::size_t room, std::uint64_t most, std::size_t& used);

 private:
  void compose();
  std::uint64_t n_ = 0;
  std::uint64_t next_change_ = 0;  // past the fixed form: the next count with another text
  char digits_[8] = {};            // the decimal digits of n_ in the fixed form
  int len_ = 0;                    // their number; 0 past the fixed form
  char text_[32] = {};
  int text_len_ = 0;
};

// The display text of a whole number as single precision shows it:
// format_single(float(n)) by integer arithmetic.
ByteString format_whole_count(std::uint64_t n);

// print_number_line for the running count.
void print_count_line(const RunningCount& count);

// `lines` times: locate(row, column), count.step(), print_count_line(count),
// with the counts written as one piece on redirected output
// (put_redirected_lines), and on the screen drawn as what the prints leave
// on the row: each text over the ones before it, so the cells of a longer
// text stay past the end of a shorter one.  Only each different text is
// laid over the others (in the fixed form, where each text is at least as
// long as the one before, the last alone).  False, with nothing done,
// where the console cannot take them so (the printer echo is on, the
// line's end could scroll the view): the caller shows them one by one.
bool print_count_lines(RunningCount& count, std::uint64_t lines, int row, int column);

// format_single without its shortcut for whole numbers: always through the
// 16-digit decimal expansion.  format_single must agree with it everywhere;
// the tests hold the two side by side.
ByteString format_single_by_digits(float v);

}  // namespace splarn
