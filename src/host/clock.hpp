// The tick source: PC timer ticks at 18.2065 per second, counted from an
// arbitrary origin on a monotonic clock.  The timed pause counts ticks.
#pragma once

#include <cstdint>

namespace splarn::host {

constexpr double ticks_per_second = 18.2065;

class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual std::uint64_t ticks() = 0;
  // Milliseconds from now until the tick counter reaches `tick` (0 if past).
  virtual int ms_until(std::uint64_t tick) = 0;
};

}  // namespace splarn::host
