// The terminal the program runs in: which one gives the keys, which one is
// drawn on, raw mode, the size check, and putting everything back.
//
// Key terminal: standard input when it is a terminal, else /dev/tty when
// standard output is a terminal, else none.  Display terminal: standard
// output when it is a terminal, else none (nothing is drawn).
//
// Every end of the run leaves the terminal as it was found: the key
// terminal's line discipline, the cursor shown, the colours reset.  The
// saved state lives in one process-wide record so that a signal handler can
// restore it too (restore_terminal_now is async-signal-safe).  The normal
// screen is used, not the alternate one, so the last screen stays after the
// program ends and the shell goes on at the program's cursor.
//
// Wiring at process start and end (main.cpp):
//   host::Terminal term;                    // finds the terminals
//   term.start();                           // raw mode, terminal cleared
//   host::install_signals(nullptr);         // before any wait
//   if (!term.ensure_size()) return 1;      // gave up: message on stderr
//   host::TerminalKeyboard keys(term.key_fd(), [&] { term.bell(); });
//   keys.start();
//   host::FdSink screen_out(term.display_fd());
//   host::TerminalDisplay display(screen_out, getenv("TERM"), getenv("COLORTERM"));
//   host::MonotonicTicks ticks;
//   ... the run; at its end, after the last present_now():
//   keys.stop(); term.restore(); host::remove_signals();
// Without a display terminal use MemoryDisplay instead of TerminalDisplay.
#pragma once

#include <string>

namespace splarn::host {

class Terminal {
 public:
  // Finds the key and display terminals; changes nothing yet.
  Terminal();
  // restore().
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // -1 when there is none.
  int key_fd() const { return key_fd_; }
  int display_fd() const { return display_fd_; }
  bool has_display() const { return display_fd_ >= 0; }
  // The key terminal had to be opened (/dev/tty) and no descriptor was free
  // for it: the program cannot run as it should and must not start.
  bool lacks_descriptor() const { return lacks_descriptor_; }

  // Raw mode on the key terminal (no echo, no line editing, no signal keys,
  // no flow control) and the display terminal cleared whole, cursor home.
  void start();

  // The display terminal must be at least 80 by 25: asks it once to become
  // 80 by 25, then says so and waits until it is enlarged.  Returns false
  // when the user gave up with Ctrl+C: the terminal is then restored and a
  // message is on standard error; the caller exits with a non-zero status.
  // True at once without a display terminal.
  bool ensure_size();

  // Puts the terminal back as found (idempotent); the terminal is not
  // touched again afterwards, not even after SIGCONT.
  void restore();

  // Writes BEL to the display terminal (one write; safe from any thread).
  void bell() const;

 private:
  int key_fd_ = -1;
  int display_fd_ = -1;
  bool own_key_fd_ = false;  // /dev/tty was opened here
  bool lacks_descriptor_ = false;
};

// Async-signal-safe: restores the saved line discipline and writes the
// cursor-shown / colours-reset bytes.  Idempotent; a no-op before start().
void restore_terminal_now() noexcept;

// Async-signal-safe: raw mode again after the process was stopped and
// continued (SIGCONT), and a full redraw requested.
void reenter_terminal_now() noexcept;

// The display changed the cursor's shape: the restore sets it back to the
// terminal's default.
void note_cursor_shape_changed() noexcept;

// The text of the message shown while the terminal is too small.
std::string too_small_message(int columns, int rows);

// The line on standard error when the open-file limit leaves no descriptor
// for what the run must hold from its start (the keyboard's wake pipe, the
// key terminal): the program does not start.
void say_too_few_descriptors();

}  // namespace splarn::host
