// The request to draw the whole screen again, and its one serve step.
//
// A resize (SIGWINCH) and a resume (SIGCONT) leave the terminal showing
// something the program does not know: the whole screen must be drawn
// again, at once, whatever the flow is doing.  The signal handler raises
// one request word and wakes the keyboard's waits; the flow's thread, the
// only one that reads the cells, serves it: in every wait (woken by the
// request) and on the way of its long stretches of work (the copy loops'
// refresh_pending).  Serving takes the request (take_redraw) and draws
// every cell again (the console's redraw_screen, Display::redraw; from the
// run-time floor's wait through process.hooks.redraw_screen).  A request
// raised while one is served is served by the next serve step: none is
// lost, and two in a row draw once.
#pragma once

#include <atomic>

#include "host/host_state.hpp"

namespace splarn::host {

// The request word is host::state.redraw_requested, written only by
// request_redraw and take_redraw (redraw.cpp); read here so that the copy
// loops' look at it stays one inline load.

// Async-signal-safe: the whole screen is to be drawn again, and every wait
// of the flow wakes to do it at once.
void request_redraw() noexcept;

// A redraw was requested and is not yet served (one relaxed load).
inline bool redraw_pending() noexcept {
  return state.redraw_requested.load(std::memory_order_relaxed);
}

// The serve step's taking, on the flow's thread: when a redraw was
// requested, takes the request and says so; the caller then draws the
// whole screen again.
bool take_redraw();

}  // namespace splarn::host
