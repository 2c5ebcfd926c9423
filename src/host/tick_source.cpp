// PC timer ticks on the monotonic clock.  Tick k begins k / 18.2065 seconds
// after the origin; the arithmetic is in whole nanoseconds so that the
// two directions (time -> tick, tick -> time) agree exactly.
#include "host/tick_source.hpp"

namespace splarn::host {

namespace {

// 18.2065 ticks per second = 182065 ticks per 10^13 ns; products in 128
// bits so that no uptime overflows.
constexpr __int128 tick_num = 182065;
constexpr __int128 tick_den_ns = 10'000'000'000'000;

}  // namespace

std::uint64_t ticks_at_ns(std::int64_t ns) {
  if (ns <= 0) return 0;
  return std::uint64_t(__int128(ns) * tick_num / tick_den_ns);
}

std::int64_t ns_of_tick(std::uint64_t tick) {
  return std::int64_t((__int128(tick) * tick_den_ns + tick_num - 1) / tick_num);
}

MonotonicTicks::MonotonicTicks() : origin_ns_(monotonic_ns()) {}

std::uint64_t MonotonicTicks::ticks() { return ticks_at_ns(monotonic_ns() - origin_ns_); }

int MonotonicTicks::ms_until(std::uint64_t tick) {
  std::int64_t left = ns_of_tick(tick) - (monotonic_ns() - origin_ns_);
  if (left <= 0) return 0;
  std::int64_t ms = (left + 999'999) / 1'000'000;  // round up: waking early would spin
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(ms);
}

}  // namespace splarn::host
