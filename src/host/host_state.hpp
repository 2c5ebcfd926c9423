// The host floor's one state object: everything the floor keeps for the
// run, in one place, with one reset.
//
// Each part is written by one file only, named beside it; every other file
// reads it or changes it through that file's operations.  What a signal
// handler reads is a lock-free atomic (checked below), or a record that is
// written once before the handler that reads it is installed and never
// while it is (the terminal's two termios records, the faults' previous
// handlers): a struct cannot be an atomic.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/drives.hpp"
#include "host/keyboard.hpp"
#include "host/line_ends.hpp"

namespace splarn::host {

// The most the write-behind gathers before it writes (write_behind.hpp).
constexpr std::size_t gather_capacity = 128 * 1024;

struct UnsavedLines;

// The terminal's saved settings and what the restore needs, filled by
// Terminal::start() (terminal.cpp).  The restore runs in signal handlers.
struct SavedTerminal {
  std::atomic<int> key_fd{-1};
  std::atomic<int> display_fd{-1};  // the emitter's descriptor, from start()
  std::atomic<bool> have_termios{false};
  termios original{};
  termios raw{};
  std::atomic<bool> started{false};  // start() ran and restore() did not
  std::atomic<bool> raw_on{false};   // the terminal is in the program's state
  std::atomic<bool> shape_changed{false};
  std::atomic<bool> cursor_visibility{true};  // the entry can hide and show the cursor
};

// The handlers' own state (signals.cpp).
struct SignalState {
  // The signal that began the end (0: none yet).
  std::atomic<int> ending_signal{0};
  // The handlers are gone (remove_signals) while a signal ends the run.
  std::atomic<bool> handlers_removed{false};
  // Each fault signal's handler before the program's, written by the very
  // sigaction that installs the program's.
  struct sigaction fault_before[NSIG];
};

// The write-behind's gather buffer and the channels' unsaved lines
// (write_behind.cpp).  handle is -1 (nothing gathered, used == 0, blocks
// == 0) or the handle of a regular file whose blocks 0..blocks-1 fill
// data[0, used): block i ends at ends[i] and carries tags[i]; the file's
// position is at the start of data (base).  The last resort reads the
// atomics, stored in the order that keeps data[0, used) at base what the
// file must hold.
struct GatherState {
  static constexpr std::size_t max_blocks = gather_capacity / 512;
  static constexpr std::size_t unsaved_slots = 256;
  std::atomic<int> handle{-1};
  bool enabled = false;
  std::unique_ptr<char[]> data;        // gather_capacity bytes once enabled
  std::atomic<char*> gathered{nullptr};  // data.get()
  std::atomic<std::size_t> used{0};
  std::atomic<std::int64_t> base{0};
  std::atomic<long> gathering_thread{0};  // the thread that writes the files
  std::size_t blocks = 0;
  std::uint32_t ends[max_blocks];
  std::uint16_t tags[max_blocks];
  dev_t dev = 0;  // the gathered file, by device and inode
  ino_t ino = 0;
  // The channels' unsaved lines, by slot; a slot is null or a kept record.
  std::atomic<UnsavedLines*> unsaved[unsaved_slots]{};
};

// The pipe that kernel moves go through (file_move.cpp): opened at its first
// use and kept for the run.
struct MovePipe {
  int fds[2] = {-1, -1};
  std::size_t room = 0;  // what the pipe holds
};

struct HostState {
  // The watcher's flags (keyboard.hpp): raised only through raise_requests
  // (the keyboard thread, the SIGINT handler) and by the ending signals;
  // cleared only by take_raised.
  WatcherFlags watcher;
  // The redraw request word (redraw.cpp).
  std::atomic<bool> redraw_requested{false};
  // The write end of the keyboard's wake pipe while a TerminalKeyboard
  // lives, else -1 (terminal_keyboard.cpp).
  std::atomic<int> key_wake_fd{-1};
  SavedTerminal terminal;
  SignalState signals;
  GatherState gather;
  MovePipe move;
  // The drives, their current directories and the names learnt of each
  // directory (drives.cpp).
  Drives drives;
  // The line ends of the run's text files (line_ends.cpp).
  LineEnds line_ends = LineEnds::crlf;
  // The errno of the last host call that failed (dos_file.cpp).
  std::atomic<int> last_errno{0};
};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<long>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free && std::atomic<char*>::is_always_lock_free &&
              std::atomic<UnsavedLines*>::is_always_lock_free,
              "read by signal handlers");

// The one host state of the run (host_state.cpp).
extern HostState state;

// Gives every part its start value: the tests' one reset between cases (the
// program sets each part up once, at start).  What a live object holds is
// left to it: the record of a started Terminal (its restore needs it), the
// wake pipe of a living TerminalKeyboard, the installed handlers' previous
// faults, the kernel move's pipe and the gather buffer's memory.  Anything
// gathered and not written is dropped.
void reset_host_state();

}  // namespace splarn::host
