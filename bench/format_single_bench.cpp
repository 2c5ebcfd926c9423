// The cost of the number display form on what the running count shows:
// whole numbers up to ten million.  The peer in the same run is
// std::to_chars of the same integer into a std::string, the least any
// integer-to-text step can cost; the digit path (no shortcut) and a few
// values that are not whole show what the shortcut saves.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "console/number.hpp"

namespace {

constexpr std::uint32_t limit = 10000000;

// Walks the counts 1..10^7 as the counting pass does, wrapping round.
void format_single_whole(benchmark::State& state) {
  std::uint32_t n = 1;
  for (auto _ : state) {
    auto s = splarn::format_single(float(n));
    benchmark::DoNotOptimize(s);
    if (++n > limit) n = 1;
  }
}
BENCHMARK(format_single_whole);

void to_chars_whole(benchmark::State& state) {
  std::uint32_t n = 1;
  for (auto _ : state) {
    char buf[16];
    buf[0] = ' ';
    auto r = std::to_chars(buf + 1, buf + sizeof buf, n);
    std::string s(buf, std::size_t(r.ptr - buf));
    benchmark::DoNotOptimize(s);
    if (++n > limit) n = 1;
  }
}
BENCHMARK(to_chars_whole);

void format_single_by_digits_whole(benchmark::State& state) {
  std::uint32_t n = 1;
  for (auto _ : state) {
    auto s = splarn::format_single_by_digits(float(n));
    benchmark::DoNotOptimize(s);
    if (++n > limit) n = 1;
  }
}
BENCHMARK(format_single_by_digits_whole);

// The halved count and other values that are not whole.
void format_single_fraction(benchmark::State& state) {
  std::uint32_t n = 1;
  for (auto _ : state) {
    auto s = splarn::format_single(float(n) * 0.1f);
    benchmark::DoNotOptimize(s);
    if (++n > limit) n = 1;
  }
}
BENCHMARK(format_single_fraction);

}  // namespace
