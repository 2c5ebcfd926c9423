// The host's clocks: milliseconds for every interval and time-out of the
// host layer, and the tick source of the timed pause (PC timer ticks at
// 18.2065 per second from an arbitrary origin).
//
// Everything that measures time in milliseconds reads it through an MsClock
// handed to it (the display's drawing interval, the redirected output's
// hand-over interval, the keyboard thread's Esc time-out); a test hands in
// a clock of its own and moves it by hand instead of sleeping.  The host
// clock behind them is the coarse monotonic clock: cheap enough to read at
// every line of a copy, and a few milliseconds of resolution are nothing to
// intervals of 16 ms and more.  The ticks need the exact clock: a tick and
// the time it begins convert both ways in whole nanoseconds.
#pragma once

#include <cstdint>

namespace splarn::host {

// Milliseconds from an arbitrary origin; never goes back.
using MsClock = std::uint64_t (*)();
// The host's millisecond clock (CLOCK_MONOTONIC_COARSE).
std::uint64_t monotonic_ms();
// Nanoseconds on CLOCK_MONOTONIC, for the tick source.
std::int64_t monotonic_ns();

constexpr double ticks_per_second = 18.2065;

class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual std::uint64_t ticks() = 0;
  // Milliseconds from now until the tick counter reaches `tick` (0 if past).
  virtual int ms_until(std::uint64_t tick) = 0;
};

}  // namespace splarn::host
