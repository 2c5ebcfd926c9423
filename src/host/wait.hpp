// The one wait of the host: for a descriptor, for the keyboard or for a
// time, until it is ready or the keyboard watcher, a signal or a resize has
// something to say.  It says what ended it and takes no action itself: the
// flow's wait (runtime/wait.hpp) takes the watcher's requests, serves the
// redraw and writes the program's output out before it waits.  No host code
// waits in any other way; a host service that would have to wait (a named
// pipe without its other end, a pipe or device that takes or brings nothing
// for now) says so (DosError::not_ready, ByteSink::held, ByteSource::
// not_ready) and its caller waits here and tries again.
#pragma once

#include <cstdint>

#include "host/keyboard.hpp"

namespace splarn::host {

// What ended a wait.
enum class WaitEnd : std::uint8_t {
  ready,      // what it waited for is there (or can never come: see WaitFor)
  timed_out,  // its time passed first
  request,    // a request of the keyboard watcher or the end of the run waits
  redraw,     // a resize or a resume asks for the screen (redraw_pending)
};

// What a wait waits for: a descriptor (fd >= 0), else the keyboard (keys),
// else only the time.
struct WaitFor {
  // Ready for `events` (POLLIN, POLLOUT); a hang-up or an error counts as
  // ready, the transfer finds out which.  Looked at in steps of
  // wait_step_ms, the watcher and the redraw request heard between them.
  int fd = -1;
  short events = 0;
  // Ready when a key is in the buffer or a key press came after
  // `press_mark`; without a time limit also when the keyboard can never
  // give a key again (the caller finds out which).
  KeySource* keys = nullptr;
  std::uint64_t press_mark = 0;
  // -1: no limit.
  int timeout_ms = -1;
  // False inside a drawing: a redraw request is left for the wait that
  // drew, and does not end this one.
  bool hear_redraw = true;
};

constexpr int wait_step_ms = 50;

// A request of the watcher (break, pause, printer echo) or the end of the
// run waits to be taken.
bool request_pending() noexcept;

// Waits for `w`.  A descriptor that is ready at once is ready before
// anything else; the keyboard hears a request first and then looks for
// keys; what is already pending ends the wait at once.
WaitEnd wait(const WaitFor& w);

}  // namespace splarn::host
