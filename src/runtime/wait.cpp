// The flow's one wait: the barrier, the host's wait, the requests and the
// redraw.
#include "runtime/wait.hpp"

#include <poll.h>

#include <cerrno>

#include "host/host_state.hpp"
#include "host/redraw.hpp"
#include "host/write_behind.hpp"
#include "runtime/break.hpp"
#include "runtime/error.hpp"
#include "runtime/process.hpp"

namespace splarn {

namespace {

// One drawing under way (process.drawings) for its lifetime.
struct Drawing {
  Drawing() { ++process.drawings; }
  ~Drawing() { --process.drawings; }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
};

// What `w` waits for is there now.
bool ready_now(const host::WaitFor& w) {
  if (w.fd >= 0) {
    pollfd p{w.fd, w.events, 0};
    const int r = ::poll(&p, 1, 0);
    return r > 0 || (r < 0 && errno != EINTR);
  }
  if (w.keys != nullptr) return w.keys->key_available() || w.keys->presses() != w.press_mark;
  return false;
}

}  // namespace

WaitStep wait_step(const host::WaitFor& w, Heard heard) {
  if (ready_now(w)) return WaitStep::ready;
  // Once the flow is over, a wait that a break or the end of the run ended
  // (before it began, too) is given up at once.
  if (heard == Heard::take && process.ending && !take_requests()) return WaitStep::given_up;
  host::WaitFor step = w;
  if (process.drawings == 0) {
    Drawing d;
    output_barrier();
    if (process.hooks.flush_display) process.hooks.flush_display();
  } else {
    step.hear_redraw = false;
  }
  switch (process.services->wait(step)) {
    case host::WaitEnd::ready: return WaitStep::ready;
    case host::WaitEnd::timed_out: return WaitStep::timed_out;
    case host::WaitEnd::redraw: {
      Drawing d;
      if (host::take_redraw() && process.hooks.redraw_screen) process.hooks.redraw_screen();
      return WaitStep::heard;
    }
    case host::WaitEnd::request: break;
  }
  switch (heard) {
    case Heard::take: return take_requests() ? WaitStep::heard : WaitStep::given_up;
    case Heard::leave: return WaitStep::given_up;
  }
  return WaitStep::heard;
}

bool take_requests() {
  if (!process.ending) {
    check_break();
    return true;
  }
  if (host::take_raised(host::state.watcher).brk) process.break_in_end = true;
  return !(process.break_in_end || host::state.watcher.terminate_request.load() ||
           process.current_error == err::break_code);
}

host::RaisedRequests drop_requests() { return host::take_raised(host::state.watcher); }

}  // namespace splarn
