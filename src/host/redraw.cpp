// The one redraw request word and its taking.
#include "host/redraw.hpp"

#include <atomic>

#include "host/terminal_keyboard.hpp"

namespace splarn::host {

void request_redraw() noexcept {
  state.redraw_requested.store(true);
  wake_keyboard_now(Wake::waiters);
}

bool take_redraw() { return redraw_pending() && state.redraw_requested.exchange(false); }

}  // namespace splarn::host
