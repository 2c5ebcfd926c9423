// The timed pause: holds the program for a number of timer ticks, or until
// any key is pressed.  The key is not taken: it stays in the keyboard buffer
// for the next reader.  The wait (runtime/wait.hpp) sleeps on the keyboard
// with a time-out up to the deadline; it never spins.
#include "console/pause.hpp"

#include "console/console.hpp"
#include "runtime/process.hpp"
#include "runtime/wait.hpp"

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
  host::KeySource& keys = *process.input.keys;
  host::TickSource& clock = *process.input.ticks;
  const std::uint32_t count = pause_ticks(seconds);
  // The count runs from the next tick on, so the pause lasts the whole count
  // of tick intervals less the part of one already under way.
  const std::uint64_t deadline = clock.ticks() + count;
  const std::uint64_t mark = keys.presses();
  for (;;) {
    if (keys.presses() != mark) return;
    if (count != 0 && clock.ticks() >= deadline) return;
    // No key can come any more: an untimed pause would never end.
    if (count == 0 && keys.ended()) return;
    // A request of the watcher (every key the watcher takes is a press too)
    // or the end of the run ends the pause; the next statement acts on it.
    const host::WaitFor w{.keys = &keys, .press_mark = mark, .timeout_ms = count != 0 ? clock.ms_until(deadline) : -1};
    if (wait_step(w, Heard::leave) == WaitStep::given_up) return;
  }
}

}  // namespace splarn
