// The watcher's rule: which key presses become requests for check_break
// and which go on into the buffer.
#include "host/keyboard.hpp"

#include "host/keys.hpp"

namespace splarn::host {

WatcherStep watch_key(Key k, bool paused) noexcept {
  WatcherStep step;
  if (k == keys::ctrl_c) {
    (paused ? step.pause_request : step.break_request) = true;
  } else if (k == keys::ctrl_s) {
    // While paused the step stays empty: Ctrl+S neither resumes nor reaches the buffer.
    step.pause_request = !paused;
  } else if (k == keys::ctrl_p) {
    step.echo_request = true;
    // While paused, pause_request stands for the resume and no key is passed; otherwise 0x1910
    // goes on as 0x7200.
    if (paused) step.pause_request = true;
    else step.passed = keys::ctrl_prtsc;
  } else if (paused) {
    step.pause_request = k != keys::ins;
  } else {
    step.passed = k;
  }
  return step;
}

void raise_requests(WatcherFlags& flags, const WatcherStep& step) noexcept {
  if (step.break_request) flags.break_request.store(true);
  if (step.pause_request) flags.pause_request.store(true);
  if (step.echo_request) flags.echo_request.store(true);
  // Stored last, so whoever sees request_waiting up finds the request's own flag already set; a
  // step that only passes a key leaves it alone.
  if (step.break_request || step.pause_request || step.echo_request) flags.request_waiting.store(true);
}

RaisedRequests take_raised(WatcherFlags& flags) noexcept {
  flags.request_waiting.store(false);
  RaisedRequests r;
  // exchange reads and clears in one step; a separate load and store could wipe out a request
  // raised between them.
  r.echo = flags.echo_request.exchange(false);
  r.pause = flags.pause_request.exchange(false);
  r.brk = flags.break_request.exchange(false);
  return r;
}

}  // namespace splarn::host
