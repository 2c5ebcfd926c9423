// check_break: takes the keyboard watcher's requests on the flow's side.
//
// The watcher (the keyboard reader) sets a request flag and then
// request_waiting; check_break clears request_waiting before it looks at
// the flags, so a request that arrives while it drains is taken in the same
// pass or the next.  `paused` and `process.break_pending` change only here.
#include "runtime/break.hpp"

#include "host/host_state.hpp"
#include "runtime/error.hpp"
#include "runtime/process.hpp"
#include "runtime/wait.hpp"

namespace splarn {

namespace {

// Holds the program while paused: waits until the keyboard has something
// new (a key press is a request while paused), without spinning.  The
// wait's barrier has the screen drawn and the file blocks out first.
void wait_while_paused() {
  host::KeySource* keys = process.input.keys;
  if (keys == nullptr || keys->key_available()) {
    // No keyboard to wait on, or type-ahead that would end every wait at
    // once: look at the flags again a little later.
    wait_step({.timeout_ms = 20}, Heard::leave);
    return;
  }
  wait_step({.keys = keys, .press_mark = keys->presses()}, Heard::leave);
}

}  // namespace

void check_break() {
  host::WatcherFlags& w = host::state.watcher;
  for (;;) {
    if (w.terminate_request.load()) throw TerminateRequest{};
    // The keyboard reader could not go on: the run's ordinary end, with
    // its report.
    if (w.reader_failed.exchange(false)) raise_error(err::out_of_memory);
    while (w.request_waiting.load()) {
      const host::RaisedRequests r = host::take_raised(w);
      if (r.echo && process.hooks.toggle_printer_echo) process.hooks.toggle_printer_echo();
      if (r.pause) w.paused.store(!w.paused.load());
      if (r.brk) {
        process.break_pending = true;
        w.paused.store(false);
      }
      if (w.terminate_request.load()) throw TerminateRequest{};
    }
    if (!w.paused.load()) break;
    // A keyboard that can never give a key again cannot end the pause: the
    // run ends as when the terminal hangs up.
    if (process.input.keys != nullptr && process.input.keys->ended() && !w.request_waiting.load()) {
      w.paused.store(false);
      throw TerminateRequest{};
    }
    if (!w.request_waiting.load()) wait_while_paused();
  }
  if (process.break_pending) {
    process.break_pending = false;
    end_on_break();
  }
}

[[noreturn]] void end_on_break() { throw BreakRequest{}; }

}  // namespace splarn
