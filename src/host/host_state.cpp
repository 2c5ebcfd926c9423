// The host floor's one state object and its one reset.
#include "host/host_state.hpp"

namespace splarn::host {

HostState state;

void reset_host_state() {
  state.watcher.clear();
  state.redraw_requested.store(false);
  if (!state.terminal.started.load()) {
    state.terminal.key_fd.store(-1);
    state.terminal.display_fd.store(-1);
    state.terminal.have_termios.store(false);
    state.terminal.raw_on.store(false);
    state.terminal.shape_changed.store(false);
    state.terminal.cursor_visibility.store(true);
  }
  state.signals.ending_signal.store(0);
  state.signals.handlers_removed.store(false);
  GatherState& g = state.gather;
  // The handle goes first: a signal handler that comes between these stores then finds nothing
  // gathered, not a live handle with a base already zeroed.
  g.handle.store(-1);
  g.used.store(0);
  // With no blocks, the old ends and tags mean nothing and can stay.
  g.blocks = 0;
  g.base.store(0);
  g.enabled = false;
  g.gathering_thread.store(0);
  g.dev = 0;
  g.ino = 0;
  // Clears the pointers only; no record is freed here.
  for (auto& slot : g.unsaved) slot.store(nullptr);
  state.drives = Drives{};
  state.line_ends = LineEnds::crlf;
  state.last_errno.store(0);
}

}  // namespace splarn::host
