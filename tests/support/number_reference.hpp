// A second, independent computation of the number display form, for the
// reference test and the fuzz target.
//
// It shares nothing with src/console/number.cpp: the exact decimal value of
// the float is built with long arithmetic (base 10^9 limbs: m * 2^q for
// q >= 0, m * 5^-q shifted -q places for q < 0), rounded to 16 significant
// digits by hand, then rounded to seven and laid out with integer and
// std::string operations straight from the rule's wording.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace splarn::test {

struct ReferenceNumber {
  std::string text;
  // The exact value lay exactly half way between two 16-digit expansions.
  bool tie_at_16 = false;
};

namespace number_reference_detail {

// A non-negative integer in limbs of 10^9, least significant first.  The
// largest value needed, 5^149 * (2^24 - 1), has 112 digits: 13 limbs.
struct Big {
  std::uint32_t limb[14] = {};
  int size = 1;
};
constexpr std::uint64_t base = 1000000000u;

inline void multiply_small(Big& b, std::uint32_t f) {
  std::uint64_t carry = 0;
  for (int i = 0; i < b.size; ++i) {
    const std::uint64_t t = std::uint64_t(b.limb[i]) * f + carry;
    b.limb[i] = std::uint32_t(t % base);
    carry = t / base;
  }
  while (carry != 0) {
    b.limb[b.size++] = std::uint32_t(carry % base);
    carry /= base;
  }
}

// 2^k (k 0..104) and 5^k (k 0..149), each built once by repeated doubling
// or multiplying by five.
inline const Big& power(unsigned radix, int k) {
  static const std::vector<Big> twos = [] {
    std::vector<Big> t(105);
    t[0].limb[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) { t[i] = t[i - 1]; multiply_small(t[i], 2); }
    return t;
  }();
  static const std::vector<Big> fives = [] {
    std::vector<Big> t(150);
    t[0].limb[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) { t[i] = t[i - 1]; multiply_small(t[i], 5); }
    return t;
  }();
  return radix == 2 ? twos[std::size_t(k)] : fives[std::size_t(k)];
}

// The leading decimal digits (at least 18 when there are that many, all of
// them otherwise), the total digit count, and whether any digit after the
// ones returned is not zero.
struct Leading {
  std::string digits;
  int total = 0;
  bool more_nonzero = false;
};

inline Leading leading_digits(const Big& b) {
  Leading r;
  r.digits = std::to_string(b.limb[b.size - 1]);
  r.total = int(r.digits.size()) + 9 * (b.size - 1);
  int i = b.size - 2;
  for (; i >= 0 && r.digits.size() < 18; --i) {
    std::uint32_t l = b.limb[i];
    char nine[9];
    for (int k = 8; k >= 0; --k) { nine[k] = char('0' + l % 10); l /= 10; }
    r.digits.append(nine, 9);
  }
  for (; i >= 0; --i) r.more_nonzero |= b.limb[i] != 0;
  return r;
}

}  // namespace number_reference_detail

// tie_to_even chooses how an exact half at the 16th digit is rounded.
inline ReferenceNumber reference_format(float v, bool tie_to_even = true) {
  using namespace number_reference_detail;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const std::string sign = (bits >> 31) ? "-" : " ";
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t frac = bits & 0x7FFFFF;
  if (biased == 0 && frac == 0) return {" 0", false};
  if (biased == 0xFF) return {sign + (frac ? "NAN" : "INF"), false};

  const std::uint32_t m = biased == 0 ? frac : (frac | 0x800000u);
  const int q = biased == 0 ? -149 : int(biased) - 150;

  // Exact value = D * 10^-s, D an integer written out in decimal.
  Big big = power(q >= 0 ? 2 : 5, q >= 0 ? q : -q);
  multiply_small(big, m);
  const Leading lead = leading_digits(big);
  std::string d = lead.digits;
  const int s = q >= 0 ? 0 : -q;
  int point = lead.total - s;  // value = 0.D * 10^point
  if (!lead.more_nonzero) {
    while (d.size() > 1 && d.back() == '0') d.pop_back();
  }

  // Step: 16 significant digits, rounded to nearest.
  std::uint64_t d16 = 0;
  bool tie = false;
  for (std::size_t i = 0; i < 16; ++i) d16 = d16 * 10 + (i < d.size() ? std::uint64_t(d[i] - '0') : 0);
  if (d.size() > 16) {
    const char first = d[16];
    const bool rest = lead.more_nonzero || d.find_first_not_of('0', 17) != std::string::npos;
    tie = first == '5' && !rest;
    bool up = first > '5' || (first == '5' && rest);
    if (tie) up = tie_to_even ? (d16 % 2 == 1) : true;
    if (up) ++d16;
    if (d16 == 10000000000000000ull) { d16 = 1000000000000000ull; ++point; }
  }

  // Step: seven significant digits, from the eighth digit alone.
  std::uint64_t w = d16;
  int nd = 16;
  while (w % 10 == 0) { w /= 10; --nd; }
  if (nd > 7) {
    std::uint64_t first8 = w;
    for (int i = 8; i < nd; ++i) first8 /= 10;
    w = first8 / 10 + (first8 % 10 >= 5 ? 1 : 0);
    if (w == 10000000) { w = 1; ++point; }
    while (w % 10 == 0) w /= 10;
  }

  const std::string ds = std::to_string(w);
  const int n = int(ds.size());
  const int e = point - n;
  std::string body;
  if (e >= -7 && e <= 7 && e + n <= 7) {
    if (e >= 0) body = ds + std::string(std::size_t(e), '0');
    else if (e + n > 0) body = ds.substr(0, std::size_t(e + n)) + "." + ds.substr(std::size_t(e + n));
    else body = "." + std::string(std::size_t(-(e + n)), '0') + ds;
  } else {
    const int x = e + n - 1;
    const int ax = x < 0 ? -x : x;
    std::string ex(1, x < 0 ? '-' : '+');
    if (ax >= 100) ex += char('0' + ax / 100);
    ex += char('0' + ax / 10 % 10);
    ex += char('0' + ax % 10);
    body = ds.substr(0, 1) + (n > 1 ? "." + ds.substr(1) : "") + "E" + ex;
  }
  return {sign + body, tie};
}

}  // namespace splarn::test
