// The flow's one wait.  Every wait of the program, wherever it stands (a key
// at line entry, the timed pause, the hold of a pause, the exit prompt, a
// named pipe's open, a pipe or device that brings or takes nothing for now,
// a serial port's handshake lines), is a loop of wait_step around the
// host's one wait (host/wait.hpp, through the run's host services):
//
//   for (;;) {
//     if (<what the wait is for is there>) break;
//     switch (wait_step({.fd = fd, .events = POLLIN})) { ... }
//   }
//
// wait_step is where the output barrier stands for every wait: before it
// waits (and not when what it waits for is there at once) the file blocks
// that the host gathered are written out and the screen is drawn with the
// output handed on, so a reader of the files or of standard output, and the
// user, see everything the program did before it stood still.  It is also
// where a wait hears the keyboard watcher: a request is taken as at a
// statement, left for the next statement, or dropped, as the wait says; a
// resize or a resume is drawn at once.  No exception crosses host code: the
// host only says what ended its wait, and the taking happens here.
#pragma once

#include <cstdint>

#include "host/wait.hpp"
#include "runtime/process.hpp"

namespace splarn {

// What a wait does with the watcher's requests.
enum class Heard : std::uint8_t {
  // Taken as at a statement (take_requests): during the run a break or the
  // end of the run leaves the wait by its exception and a pause holds
  // there; once the flow is over they are dropped, and a break, the end of
  // the run or an end that a break began gives the wait up.
  take,
  // Left to the caller: the wait gives up (the timed pause, whose next
  // statement takes them; the hold inside check_break, which takes them
  // itself; the exit prompt, which drops them with drop_requests).
  leave,
};

enum class WaitStep : std::uint8_t {
  ready,      // what the wait is for is there (or can never come)
  timed_out,  // the step's time passed
  heard,      // a request was taken or dropped, or a redraw drawn: look again
  given_up,   // the wait is over without what it was for (see Heard)
};

// One step of a wait (see above).  While the barrier itself draws (a wait
// for standard output inside the drawing) a step neither runs the barrier
// again nor draws a redraw.
WaitStep wait_step(const host::WaitFor& w, Heard heard = Heard::take);

// The step of a wait that takes the watcher's requests: during the run
// check_break (which may leave by its exception or hold); once the flow is
// over they are dropped, and false says that the wait gives up (a break,
// the end of the run, or an end that a break began).
bool take_requests();
// The step that drops them; what it dropped.
host::RaisedRequests drop_requests();

// The output barrier: the gathered file blocks written out (a failure
// among them raised as its block's own), one load when nothing is
// gathered.  The console runs it before every output, wait_step before
// every wait.
inline void output_barrier() { settle_file_writes(); }

}  // namespace splarn
