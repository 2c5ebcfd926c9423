// The statement hook: where a break, a pause or a printer-echo toggle typed
// by the user takes effect.  The flow calls statement() first thing in
// every statement; when nothing is waiting it costs one load.
#pragma once

#include "host/keyboard.hpp"
#include "host/host_state.hpp"

namespace splarn {

// Takes the watcher's requests (printer echo, pause, break, in that order);
// holds the program while paused, waiting on the keyboard without spinning;
// ends it on a break (throws BreakRequest) or on the host's terminate
// request (throws TerminateRequest).  Returns only when no break is pending
// and the program is not paused.
void check_break();

// Ends the program with "*Break*": throws BreakRequest, and the top empties
// the type-ahead, writes "*Break*" at the cursor and runs the end.
[[noreturn]] void end_on_break();

// The start of a statement, where a break or a pause takes effect.  One
// load when nothing is waiting.  `paused` needs no test of its own: only
// check_break sets it, and check_break does not return while it is set.
// Every request of the host (terminate_request included) also raises
// request_waiting.
inline void statement() {
  if (host::state.watcher.request_waiting.load(std::memory_order_relaxed)) check_break();
}

}  // namespace splarn
