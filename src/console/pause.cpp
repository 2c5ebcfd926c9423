// The timed pause: holds the program for a number of timer ticks, or until
// any key is pressed.  The key is not taken: it stays in the keyboard buffer
// for the next reader.  The wait sleeps in the keyboard's wait_event with a
// time-out up to the deadline; it never spins.
#include "console/pause.hpp"

#include "console/console.hpp"
#include "runtime/process.hpp"

namespace splarn {

// 18.2 ticks per second, rounded to the nearest tick: 18 per second, one
// more per 5 seconds, and one more for a remainder of 3 or 4 seconds.
std::uint32_t pause_ticks(std::int32_t seconds) {
  if (seconds <= 0 || seconds >= 131072) return 0;
  const std::uint32_t s = std::uint32_t(seconds);
  const std::uint32_t rest = s % 5;
  return 18 * s + s / 5 + (rest == 3 || rest == 4 ? 1 : 0);
}

void pause_seconds(std::int32_t seconds) {
  flush_display();
  host::KeySource& keys = *process.input.keys;
  host::TickSource& clock = *process.input.ticks;
  const std::uint32_t count = pause_ticks(seconds);
  // The count runs from the next tick on, so the pause lasts the whole count
  // of tick intervals less the part of one already under way.
  const std::uint64_t deadline = clock.ticks() + count;
  const std::uint64_t mark = keys.presses();
  auto& w = host::watcher;
  for (;;) {
    if (keys.presses() != mark) return;
    // A break or a terminate request ends the pause; the next statement acts
    // on it.
    if (w.break_request.load() || w.terminate_request.load()) return;
    if (count != 0 && clock.ticks() >= deadline) return;
    // No key can come any more: an untimed pause would never end.
    if (count == 0 && keys.ended()) return;
    keys.wait_event(mark, count != 0 ? clock.ms_until(deadline) : -1);
  }
}

}  // namespace splarn
