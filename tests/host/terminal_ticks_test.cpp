#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/tick_source.hpp"

namespace splarn::host {
namespace {

TEST(Ticks, RateAndBothDirectionsAgree) {
  EXPECT_EQ(ticks_at_ns(0), 0u);
  EXPECT_EQ(ticks_at_ns(999'999'999), 18u);
  EXPECT_EQ(ticks_at_ns(1'000'000'000), 18u);
  EXPECT_EQ(ticks_at_ns(10'000'000'000), 182u);
  EXPECT_EQ(ticks_at_ns(std::int64_t(86400) * 1'000'000'000), 1573041u);  // a day: 1573041.6
  // 36 ticks (a two-second pause) last about 1.977 s.
  EXPECT_GT(ns_of_tick(36), 1'977'000'000);
  EXPECT_LT(ns_of_tick(36), 1'978'000'000);
  for (std::uint64_t k : {1ull, 17ull, 18ull, 36ull, 55ull, 91ull, 2385492ull, 1ull << 32}) {
    EXPECT_EQ(ticks_at_ns(ns_of_tick(k)), k);
    EXPECT_EQ(ticks_at_ns(ns_of_tick(k) - 1), k - 1);
  }
}

TEST(Ticks, MonotonicSourceCountsRealTime) {
  // The source's origin lies between `made_after` and `made_before`; each
  // reading is bracketed by two clock readings, so the bounds hold however
  // long the machine keeps the test waiting.
  using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the source
  auto ns = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); };
  const auto made_after = Clock::now();
  MonotonicTicks t;
  const auto made_before = Clock::now();
  EXPECT_EQ(t.ms_until(0), 0);

  auto c0 = Clock::now();
  const std::uint64_t start = t.ticks();
  auto c1 = Clock::now();
  EXPECT_GE(start, ticks_at_ns(ns(c0 - made_before)));
  EXPECT_LE(start, ticks_at_ns(ns(c1 - made_after)));

  // The wait until 36 ticks later: the time left to that tick, rounded up.
  c0 = Clock::now();
  const int ms = t.ms_until(start + 36);
  c1 = Clock::now();
  const std::int64_t due = ns_of_tick(start + 36);
  EXPECT_GE(ms, (due - ns(c1 - made_after)) / 1'000'000);
  EXPECT_LE(ms, (due - ns(c0 - made_before)) / 1'000'000 + 1);
  EXPECT_LE(ms, 1978);  // never more than the 36 ticks themselves

  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  c0 = Clock::now();
  const std::uint64_t later = t.ticks();
  c1 = Clock::now();
  EXPECT_GE(later, ticks_at_ns(ns(c0 - made_before)));
  EXPECT_LE(later, ticks_at_ns(ns(c1 - made_after)));
  EXPECT_GE(later - start, 2u);  // 120 ms at least: two ticks of 55 ms
}

}  // namespace
}  // namespace splarn::host
