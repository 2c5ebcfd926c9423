// The display form of single-precision numbers: a sign character (" " or
// "-"), at most seven significant digits, a point only where one is needed,
// an exponent form for large and small magnitudes.
//
// The digits come from the value written with 16 significant decimal
// digits, correctly rounded; those 16 digits are then rounded once more to
// seven by looking at the eighth digit alone.  The two roundings are meant:
// 10000005 shows as 1.000001E+07 although 10000004 shows as 1E+07.
//
// The 16-digit expansion is std::to_chars on the value widened to double
// (exact): it works with integer arithmetic only, so neither the host's
// rounding mode nor the compiler's floating-point options change a digit.
//
// The running line count is shown once per line read, so whole numbers up
// to 2^24 (where the count stops growing) take a shortcut that builds the
// same text from the integer directly.
#include "console/number.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "console/console.hpp"
#include "host/ascii.hpp"

namespace splarn {

namespace {

// Longest result: sign, 7 digits, point, "E", sign, 2 exponent digits = 13.
constexpr int max_text = 16;

bool is_negative(float v) { return (std::bit_cast<std::uint32_t>(v) >> 31) != 0; }

// Builds the text from the digits d1..dn (no trailing zero, d1 not 0, n 1..7)
// of |v| = 0.d1..dn * 10^point, that is (d1..dn) * 10^(point - n).
ByteString compose(char sign, const char* digits, int n, int point) {
  char out[max_text];
  int len = 0;
  out[len++] = sign;
  const int e = point - n;  // power of ten of the last digit
  if (e >= -7 && e <= 7 && point <= 7) {
    if (e >= 0) {
      for (int i = 0; i < n; ++i) out[len++] = digits[i];
      for (int i = 0; i < e; ++i) out[len++] = '0';
    } else if (point > 0) {
      for (int i = 0; i < point; ++i) out[len++] = digits[i];
      out[len++] = '.';
      for (int i = point; i < n; ++i) out[len++] = digits[i];
    } else {
      out[len++] = '.';
      for (int i = 0; i < -point; ++i) out[len++] = '0';
      for (int i = 0; i < n; ++i) out[len++] = digits[i];
    }
  } else {
    out[len++] = digits[0];
    if (n > 1) {
      out[len++] = '.';
      for (int i = 1; i < n; ++i) out[len++] = digits[i];
    }
    out[len++] = 'E';
    int x = point - 1;
    out[len++] = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    if (x >= 100) out[len++] = char('0' + x / 100);
    out[len++] = char('0' + x / 10 % 10);
    out[len++] = char('0' + x % 10);
  }
  return ByteString(out, std::size_t(len));
}

// The one rounding to seven digits: the digits d1..dn (n at least 1) of
// 0.d1..dn * 10^point, rounded on the eighth digit alone when there are more
// than seven (a carry out of 9999999 gives one digit, one place higher).
// Returns how many digits remain once trailing zeros are dropped.
int round_to_seven(char* digits, int n, int& point) {
  if (n > 7) {
    const bool up = digits[7] >= '5';
    n = 7;
    if (up) {
      int i = 6;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i < 0) {
        digits[0] = '1';
        ++point;
      } else {
        ++digits[i];
      }
    }
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  return n;
}

// "00" "01" .. "99": two digits at a time.
constexpr char digit_pairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes n (below 10^7) right-aligned so that its last digit is at end[-1];
// returns where its first digit is.
char* put_digits(char* end, std::uint32_t n) {
  while (n >= 100) {
    const std::uint32_t pair = (n % 100) * 2;
    n /= 100;
    *--end = digit_pairs[pair + 1];
    *--end = digit_pairs[pair];
  }
  if (n >= 10) {
    *--end = digit_pairs[n * 2 + 1];
    *--end = digit_pairs[n * 2];
  } else {
    *--end = char('0' + n);
  }
  return end;
}

// Whole numbers 1 .. 2^24: at most eight digits, so the 16-digit expansion
// is the integer itself and only the seven-digit rounding can apply.
ByteString format_whole(char sign, std::uint32_t n) {
  char out[max_text];
  if (n < 10000000u) {
    // Seven digits or fewer: the fixed form is the integer as it is.
    char* first = put_digits(out + max_text, n);
    *--first = sign;
    return ByteString(first, std::size_t(out + max_text - first));
  }
  // Eight digits (10000000 .. 16777216): seven, rounded on the eighth.
  char digits[8];
  put_digits(digits + 8, n);
  int point = 8;
  const int count = round_to_seven(digits, 8, point);
  return compose(sign, digits, count, point);
}

}  // namespace

ByteString format_single_by_digits(float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const char sign = is_negative(v) ? '-' : ' ';
  const std::uint32_t magnitude_bits = bits & 0x7FFFFFFFu;
  if (magnitude_bits == 0) return " 0";
  if ((magnitude_bits >> 23) == 0xFF) {
    // Not a value the program's arithmetic can produce (it stops with a
    // run-time error first); kept defined so that no caller can misread it.
    return ByteString(1, sign) + ((magnitude_bits & 0x7FFFFFu) ? "NAN" : "INF");
  }

  // 16 significant digits, correctly rounded: "d.ddddddddddddddde+XX".
  const double magnitude = double(std::bit_cast<float>(magnitude_bits));
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 15);
  char digits[16];
  digits[0] = buf[0];
  for (int i = 1; i < 16; ++i) digits[i] = buf[i + 1];
  // buf[17] is 'e', buf[18] the exponent's sign, then its digits.
  int x = 0;
  for (const char* p = buf + 19; p < res.ptr; ++p) x = x * 10 + (*p - '0');
  if (buf[18] == '-') x = -x;
  int point = x + 1;  // |v| = 0.d1..d16 * 10^point

  const int n = round_to_seven(digits, 16, point);
  return compose(sign, digits, n, point);
}

ByteString format_single(float v) {
  // Tested on the bits, so that no floating-point comparison is involved:
  // 3F800000h is 1.0, 4B800000h is 2^24.
  const std::uint32_t magnitude_bits = std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu;
  if (magnitude_bits >= 0x3F800000u && magnitude_bits <= 0x4B800000u) {
    const char sign = is_negative(v) ? '-' : ' ';
    if (magnitude_bits == 0x4B800000u) return format_whole(sign, 16777216u);
    const int shift = 150 - int(magnitude_bits >> 23);  // 0 .. 23 fraction bits
    const std::uint32_t significand = (magnitude_bits & 0x7FFFFFu) | 0x800000u;
    if ((significand & ((1u << shift) - 1u)) == 0) return format_whole(sign, significand >> shift);
  }
  return format_single_by_digits(v);
}

ByteString format_whole_count(std::uint64_t n) {
  // Seventeen digits and more: the general path (the value may not even
  // convert back to 64 bits).
  if (n >= 10000000000000000u) return format_single(static_cast<float>(n));
  // The single-precision value of the count, as the screen shows it.
  const std::uint64_t m = n <= 16777216u ? n : std::uint64_t(static_cast<float>(n));
  if (m == 0) return " 0";
  if (m <= 16777216u) return format_whole(' ', std::uint32_t(m));
  if (m >= 10000000000000000u) return format_single(static_cast<float>(n));
  // 9 to 16 digits: the 16-digit expansion is m itself; seven digits,
  // rounded on the eighth alone.
  char digits[16];
  int d = 0;
  for (std::uint64_t v = m; v != 0; v /= 10) digits[d++] = char('0' + v % 10);
  for (int i = 0; i < d / 2; ++i) std::swap(digits[i], digits[d - 1 - i]);
  int point = d;
  const int count = round_to_seven(digits, d, point);
  return compose(' ', digits, count, point);
}

namespace {

// The counts shown in the fixed form: every one of them up to here.
constexpr std::uint64_t fixed_form_counts = 9'999'999;

// From here on format_whole_count takes the general path.
constexpr std::uint64_t general_counts = 10'000'000'000'000'000u;

// The first count after n (past the fixed form) whose text differs from
// n's.  The text shows v = float(n) rounded to seven digits on the eighth
// alone, and both steps keep the order: the text changes first where v
// reaches bound, the least value that rounds above n's.  For a rounded
// value r of d digits that is r plus half a unit of its seventh digit,
// 5 * 10^(d - 8).
// A unit of the seventh digit of x (1 for x below 10000000).
std::uint64_t seventh_digit_unit(std::uint64_t x) {
  std::uint64_t unit = 1;
  while (x / unit >= 10'000'000u) unit *= 10;
  return unit;
}

std::uint64_t next_text_change(std::uint64_t n) {
  // Near and past the general path (where single precision may round up
  // into it): every count composed.
  if (n >= general_counts - (std::uint64_t(1) << 31)) return n + 1;
  const std::uint64_t v = std::uint64_t(static_cast<float>(n));
  const std::uint64_t unit = seventh_digit_unit(v);
  std::uint64_t r = v / unit * unit;
  if (unit > 1 && v % unit >= unit / 2) r += unit;
  const std::uint64_t r_unit = seventh_digit_unit(r);
  const std::uint64_t bound = r_unit > 1 ? r + r_unit / 2 : r + 1;
  // The least count whose single-precision value is bound or more: bound's
  // own value, or the next one up; a count rounds to that value from the
  // midpoint below it (ties to the even neighbour, which the conversion
  // itself decides).
  float f = static_cast<float>(bound);
  if (std::uint64_t(f) < bound) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  const std::uint64_t above = std::uint64_t(f);
  const std::uint64_t below = std::uint64_t(std::nextafter(f, 0.0f));
  const std::uint64_t mid = below + (above - below) / 2;
  const std::uint64_t first = std::uint64_t(static_cast<float>(mid)) >= bound ? mid : mid + 1;
  return std::max(first, n + 1);
}

}  // namespace

RunningCount::RunningCount(std::uint64_t start) : n_(start) {
  if (n_ <= fixed_form_counts) {
    std::uint64_t v = n_;
    do {
      digits_[len_++] = char('0' + v % 10);
      v /= 10;
    } while (v != 0);
    for (int i = 0; i < len_ / 2; ++i) std::swap(digits_[i], digits_[len_ - 1 - i]);
  }
  compose();
}

void RunningCount::step() {
  ++n_;
  if (len_ == 0) {
    // Past the fixed form the text stays until the next change.
    if (n_ >= next_change_) compose();
    return;
  }
  int i = len_ - 1;
  while (i >= 0 && digits_[i] == '9') digits_[i--] = '0';
  if (i >= 0) {
    ++digits_[i];
    if (n_ > 1) {
      // The fixed form holds the digits as they are: the text changes in
      // the same places (after its sign blank), and nothing else moves.
      std::memcpy(text_ + 1 + i, digits_ + i, std::size_t(len_ - i));
      return;
    }
  } else if (len_ < 7) {
    // 9..9 became 10..0: one digit more.
    digits_[0] = '1';
    digits_[len_++] = '0';
  } else {
    len_ = 0;  // 10000000: past the fixed form
  }
  compose();
}

std::uint64_t RunningCount::step_same_text(std::uint64_t most) {
  step();
  if (len_ != 0 || most <= 1) return 1;
  const std::uint64_t more = std::min(next_change_ - 1 - n_, most - 1);
  n_ += more;
  return 1 + more;
}

std::uint64_t RunningCount::step_lines(char* to, std::size_t room, std::uint64_t most, std::size_t& used) {
  // Each line is stored as 16 bytes from registers (its text, CR LF and
  // whatever follows, which the next line overwrites): a count's text is
  // never read back right after a byte of it was stored.
  constexpr std::size_t line_room = sizeof text_ + 2;
  used = 0;
  std::uint64_t done = 0;
  while (done < most && used + line_room <= room) {
    step();
    const std::size_t n = std::size_t(text_len_);
    // Not the fixed form (eight digits and more, the count 1 composed from
    // 0): the text as it stands (it changes only every so many counts).
    if (std::endian::native != std::endian::little || len_ == 0 || n_ <= 1) {
      std::memcpy(to + used, text_, n);
      to[used + n] = char(ascii::cr);
      to[used + n + 1] = char(ascii::lf);
      used += n + 2;
      ++done;
      continue;
    }
    // The fixed form: up to the next ten, the counts differ in their last
    // digit alone, text byte len_ (below 8, so in the low word).
    char line[16] = {};
    std::memcpy(line, text_, n);
    line[n] = char(ascii::cr);
    line[n + 1] = char(ascii::lf);
    std::uint64_t lo, hi;
    std::memcpy(&lo, line, 8);
    std::memcpy(&hi, line + 8, 8);
    const std::uint64_t left = std::min<std::uint64_t>(most - done, (room - used) / line_room);
    const std::uint64_t k = std::min<std::uint64_t>(std::uint64_t('9' - digits_[len_ - 1]) + 1, left);
    const std::uint64_t one = std::uint64_t(1) << (8 * len_);
    for (std::uint64_t j = 0; j < k; ++j) {
      std::memcpy(to + used, &lo, 8);
      std::memcpy(to + used + 8, &hi, 8);
      used += n + 2;
      lo += one;
    }
    // The count stands at the last of them.
    const char last = char(digits_[len_ - 1] + (k - 1));
    n_ += k - 1;
    digits_[len_ - 1] = last;
    text_[len_] = last;
    done += k;
  }
  return done;
}

void RunningCount::compose() {
  if (len_ == 0 || n_ == 0) {
    const ByteString t = format_whole_count(n_);
    std::memcpy(text_, t.data(), t.size());
    text_len_ = int(t.size());
    if (len_ == 0) next_change_ = next_text_change(n_);
  } else {
    // The fixed form: the digits as they are.
    text_[0] = ' ';
    std::memcpy(text_ + 1, digits_, std::size_t(len_));
    text_len_ = len_ + 1;
  }
  text_[text_len_++] = ' ';
}

void print_count_line(const RunningCount& count) { print_item(count.text(), ItemEnd::statement); }

bool print_count_lines(RunningCount& count, std::uint64_t lines, int row, int column) {
  if (!takes_redirected_lines()) {
    if (!screen_keeps_last_print(row)) return false;
    // What the prints leave on the row: each text laid over the ones
    // before it.
    char row_text[64];
    std::size_t row_len = 0;
    auto lay = [&](std::string_view t) {
      std::memcpy(row_text, t.data(), t.size());
      row_len = std::max(row_len, t.size());
    };
    const std::uint64_t end = count.value() + lines;
    if (count.value() < fixed_form_counts) {
      // Up to 9999999 each text is at least as long as the one before: the
      // last of them covers the others.
      count = RunningCount(std::min(end, fixed_form_counts));
      lay(count.text());
    }
    while (count.value() < end) {
      count.step_same_text(end - count.value());
      lay(count.text());
    }
    locate(row, column);
    print_item(std::string_view(row_text, row_len), ItemEnd::statement);
    return true;
  }
  // The cursor goes where each locate puts it; redirected output leaves it.
  locate(row, column);
  char piece[16384];
  std::size_t used = 0;
  while (lines > 0) {
    const std::uint64_t done = count.step_lines(piece, sizeof piece, lines, used);
    lines -= done;
    put_redirected_lines(std::string_view(piece, used));
  }
  return true;
}

void print_number_line(float v) {
  ByteString text = format_single(v);
  text.push_back(' ');
  print_item(text, ItemEnd::statement);
}

}  // namespace splarn
