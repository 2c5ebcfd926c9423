// The host's one wait: poll for descriptors and times, the keyboard's
// wait_event for keys.
#include "host/wait.hpp"

#include <poll.h>

#include <cerrno>

#include "host/host_state.hpp"
#include "host/redraw.hpp"

namespace splarn::host {

bool request_pending() noexcept {
  return state.watcher.request_waiting.load() || state.watcher.terminate_request.load();
}

namespace {

// The watcher or a redraw request, when one ends the wait.
bool heard(const WaitFor& w, WaitEnd& end) {
  if (request_pending()) end = WaitEnd::request;
  else if (w.hear_redraw && redraw_pending()) end = WaitEnd::redraw;
  else return false;
  return true;
}

WaitEnd wait_for_keys(const WaitFor& w) {
  KeySource& keys = *w.keys;
  auto ready = [&] { return keys.key_available() || keys.presses() != w.press_mark; };
  WaitEnd end;
  if (heard(w, end)) return end;
  if (ready()) return WaitEnd::ready;
  keys.wait_event(w.press_mark, w.timeout_ms);
  if (heard(w, end)) return end;
  if (ready()) return WaitEnd::ready;
  // Without a limit wait_event returns only on an event: here, a keyboard
  // that can give nothing more.
  return w.timeout_ms < 0 ? WaitEnd::ready : WaitEnd::timed_out;
}

// A descriptor or a time, in poll steps.
WaitEnd wait_in_steps(const WaitFor& w) {
  pollfd p{w.fd, w.events, 0};
  const int count = w.fd >= 0 ? 1 : 0;
  if (count != 0) {
    const int r = ::poll(&p, 1, 0);
    if (r > 0 || (r < 0 && errno != EINTR)) return WaitEnd::ready;
  }
  int left = w.timeout_ms;
  for (;;) {
    WaitEnd end;
    if (heard(w, end)) return end;
    if (left == 0) return WaitEnd::timed_out;
    const int step = left < 0 || left > wait_step_ms ? wait_step_ms : left;
    const int r = ::poll(count != 0 ? &p : nullptr, nfds_t(count), step);
    if (r > 0 || (r < 0 && errno != EINTR)) return WaitEnd::ready;
    if (left > 0) left -= step;
  }
}

}  // namespace

WaitEnd wait(const WaitFor& w) {
  if (w.fd < 0 && w.keys != nullptr) return wait_for_keys(w);
  return wait_in_steps(w);
}

}  // namespace splarn::host
