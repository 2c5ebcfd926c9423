// The real tick source: PC timer ticks (18.2065 per second) counted on
// CLOCK_MONOTONIC from the moment the source was made.
#pragma once

#include <cstdint>

#include "host/clock.hpp"

namespace splarn::host {

class MonotonicTicks final : public TickSource {
 public:
  MonotonicTicks();
  std::uint64_t ticks() override;
  int ms_until(std::uint64_t tick) override;

 private:
  std::int64_t origin_ns_;
};

// Ticks in `ns` nanoseconds after the origin (floor).
std::uint64_t ticks_at_ns(std::int64_t ns);
// Nanoseconds after the origin at which tick `tick` begins (ceiling).
std::int64_t ns_of_tick(std::uint64_t tick);

}  // namespace splarn::host
