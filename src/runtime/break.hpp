// The statement hook: where a break, a pause or a printer-echo toggle typed
// by the user takes effect.  The flow calls statement_hook() first thing in
// every statement; when nothing is waiting it costs one load.
#pragma once

#include "host/keyboard.hpp"

namespace splarn {

// Takes the watcher's requests; holds the program while paused; ends it on a
// break (throws BreakRequest).  Returns only when no break is pending.
void check_break();

// Empties the type-ahead and ends the program with "*Break*".
[[noreturn]] void end_on_break();

inline void statement_hook() {
  if (host::watcher.request_waiting.load(std::memory_order_relaxed) ||
      host::watcher.paused.load(std::memory_order_relaxed))
    check_break();
}

}  // namespace splarn
