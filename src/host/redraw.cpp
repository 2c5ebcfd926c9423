// The one redraw request word and its taking.
#include "host/redraw.hpp"

#include <atomic>

#include "host/terminal_keyboard.hpp"

namespace splarn::host {

static_assert(std::atomic<bool>::is_always_lock_free, "raised from signal handlers");
std::atomic<bool> redraw_detail::requested{false};

void request_redraw() noexcept {
  redraw_detail::requested.store(true);
  wake_keyboard_now(Wake::waiters);
}

bool take_redraw() { return redraw_pending() && redraw_detail::requested.exchange(false); }

}  // namespace splarn::host
