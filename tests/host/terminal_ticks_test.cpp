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
  MonotonicTicks t;
  std::uint64_t start = t.ticks();
  EXPECT_LE(start, 1u);
  EXPECT_EQ(t.ms_until(0), 0);
  int ms = t.ms_until(start + 36);
  EXPECT_GE(ms, 1900);
  EXPECT_LE(ms, 1979);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  std::uint64_t later = t.ticks();
  EXPECT_GE(later - start, 2u);
  EXPECT_LE(later - start, 4u);
}

}  // namespace
}  // namespace splarn::host
