// check_break: takes the keyboard watcher's requests on the flow's side.
//
// The watcher (the keyboard reader) sets a request flag and then
// request_waiting; check_break clears request_waiting before it looks at
// the flags, so a request that arrives while it drains is taken in the same
// pass or the next.  `paused` and `break_pending` change only here.
#include "runtime/break.hpp"

#include <chrono>
#include <thread>

#include "runtime/error.hpp"
#include "runtime/process.hpp"

namespace splarn {

namespace {

bool break_pending = false;

// Holds the program while paused: sleeps until the keyboard has something
// new (a key press is a request while paused), without spinning.
void wait_while_paused() {
  // The program holds here: the file blocks it wrote are out first.
  settle_file_writes();
  host::KeySource* keys = process.input.keys;
  if (keys == nullptr || keys->key_available()) {
    // No keyboard to wait on, or type-ahead that would end every wait at
    // once: look at the flags again a little later.
    if (process.hooks.sleep_ms) process.hooks.sleep_ms(20);
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  keys->wait_event(keys->presses(), -1);
}

}  // namespace

void check_break() {
  host::WatcherFlags& w = host::watcher;
  bool drawn = false;  // the screen was drawn in full for this hold
  for (;;) {
    if (w.terminate_request.load()) throw TerminateRequest{};
    while (w.request_waiting.load()) {
      w.request_waiting.store(false);
      if (w.echo_request.exchange(false) && process.hooks.toggle_printer_echo)
        process.hooks.toggle_printer_echo();
      if (w.pause_request.exchange(false)) w.paused.store(!w.paused.load());
      if (w.break_request.exchange(false)) {
        break_pending = true;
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
    if (!w.request_waiting.load()) {
      // Held: what the last statements printed is on the screen while the
      // program stands still (drawing is batched while it runs).
      if (!drawn && process.hooks.flush_display) process.hooks.flush_display();
      drawn = true;
      wait_while_paused();
    }
  }
  if (break_pending) {
    break_pending = false;
    end_on_break();
  }
}

[[noreturn]] void end_on_break() { throw BreakRequest{}; }

bool take_wait_request() {
  if (!process.ending) {
    statement();
    return true;
  }
  const host::WatcherFlags& w = host::watcher;
  return !(w.break_request.load() || w.terminate_request.load() || process.current_error == err::break_code);
}

}  // namespace splarn
