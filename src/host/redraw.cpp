// The one redraw request word and its serve step.
#include "host/redraw.hpp"

#include <atomic>

#include "host/terminal_keyboard.hpp"

namespace splarn::host {

static_assert(std::atomic<bool>::is_always_lock_free, "raised from signal handlers");
std::atomic<bool> redraw_detail::requested{false};

namespace {

std::atomic<void (*)()> redraw_handler{nullptr};

}  // namespace

void request_redraw() noexcept {
  redraw_detail::requested.store(true);
  wake_keyboard_now(Wake::waiters);
}

bool serve_redraw() {
  if (!redraw_pending() || !redraw_detail::requested.exchange(false)) return false;
  if (auto draw = redraw_handler.load()) draw();
  return true;
}

void set_redraw_handler(void (*draw_in_full)()) { redraw_handler.store(draw_in_full); }

}  // namespace splarn::host
