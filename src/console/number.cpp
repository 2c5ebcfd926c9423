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

#include <bit>
#include <charconv>
#include <cstdint>

#include "console/console.hpp"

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

// Whole numbers 1 .. 2^24: at most eight digits, so the 16-digit expansion
// is the integer itself and only the seven-digit rounding can apply.
ByteString format_whole(char sign, std::uint32_t n) {
  char out[max_text];
  if (n < 10000000u) {
    // Seven digits or fewer: the fixed form is the integer as it is.
    char digits[8];
    int k = 8;
    do {
      digits[--k] = char('0' + n % 10);
      n /= 10;
    } while (n != 0);
    out[0] = sign;
    int len = 1;
    while (k < 8) out[len++] = digits[k++];
    return ByteString(out, std::size_t(len));
  }
  // Eight digits (10000000 .. 16777216): round on the eighth digit; the
  // result stays below 10^7, so no carry out of the seven digits.
  std::uint32_t r = n / 10 + (n % 10 >= 5 ? 1 : 0);
  char digits[7];
  for (int i = 6; i >= 0; --i) {
    digits[i] = char('0' + r % 10);
    r /= 10;
  }
  int count = 7;
  while (count > 1 && digits[count - 1] == '0') --count;
  int len = 0;
  out[len++] = sign;
  out[len++] = digits[0];
  if (count > 1) {
    out[len++] = '.';
    for (int i = 1; i < count; ++i) out[len++] = digits[i];
  }
  out[len++] = 'E';
  out[len++] = '+';
  out[len++] = '0';
  out[len++] = '7';
  return ByteString(out, std::size_t(len));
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

  int n = 16;
  while (n > 1 && digits[n - 1] == '0') --n;
  if (n > 7) {
    const bool up = digits[7] >= '5';
    n = 7;
    if (up) {
      int i = 6;
      while (i >= 0 && digits[i] == '9') --i;
      if (i < 0) {
        // 9999999 and up: one digit, one place higher.
        digits[0] = '1';
        n = 1;
        ++point;
      } else {
        ++digits[i];
        n = i + 1;  // the nines after it became dropped zeros
      }
    }
    while (n > 1 && digits[n - 1] == '0') --n;
  }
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

void print_number_line(float v) {
  ByteString text = format_single(v);
  text.push_back(' ');
  print_item(text, ItemEnd::statement);
}

}  // namespace splarn
