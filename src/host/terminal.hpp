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
// Every byte for the display terminal goes through one emitter (emit): the
// display's drawings (through output()), the bell, the size messages, the
// clearing at start and the restore bytes of the signal handlers.
//
// The key bytes have one reader, the keyboard thread (terminal_keyboard):
// the size wait at start waits on the keyboard like every other wait.
//
// Suspending (Ctrl+Z, SIGTSTP): the terminal is put back as found and the
// process stops; on SIGCONT raw mode returns and a redraw is requested
// (redraw.hpp).
//
// The bytes sent are those of terminal_sequences.hpp.
//
// Wiring at process start and end (wiring/wiring.cpp):
//   host::Terminal term;                    // finds the terminals
//   caps = host::terminal_caps(...);        // refuse it without cursor addressing
//   term.start(caps);                       // raw mode, terminal cleared
//   host::install_signals();                // before any wait
//   host::TerminalKeyboard keys(term.key_fd());
//   codeset = host::locale_codeset();       // the set the terminal speaks
//   keys.use_charset(host::key_charset(codeset));
//   keys.start();
//   if (!term.ensure_size(keys)) return 1;  // gave up: message on stderr
//   glyphs = host::glyph_table(codeset, caps.acs);
//   host::TerminalDisplay display(term.output(), caps, ..., host::display_size, &glyphs);
//   init_console(&display, ...);           // the console draws a redraw (take_redraw)
//   ... the run; at its end, after the last present_now():
//   keys.stop(); term.restore(); host::remove_signals();
// Without a display terminal use MemoryDisplay instead of TerminalDisplay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/io.hpp"
#include "host/keyboard.hpp"
#include "host/terminal_caps.hpp"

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
  // `caps` say which sequences the terminal has, for this and the restore.
  void start(const TerminalCaps& caps = {});

  // The display terminal must be at least 80 by 25: asks it once to become
  // 80 by 25, then says so and waits until it is enlarged.  The wait is on
  // `keys` (the keyboard thread reads the key terminal; a resize wakes the
  // wait).  Returns false when the user gave up with Ctrl+C: the terminal
  // is then restored and a message is on standard error; the caller exits
  // with status 1.  Also false, with the terminal restored and no message,
  // when an ending signal came (watcher.terminate_signal: the caller exits
  // with 128 plus it).  Keys typed during the wait are discarded.  True at
  // once without a display terminal.
  bool ensure_size(KeySource& keys);

  // Every byte to the display terminal (nothing without one).
  ByteSink& output() { return output_; }

  // Puts the terminal back as found (idempotent); the terminal is not
  // touched again afterwards, not even after SIGCONT.
  void restore();

 private:
  class Output final : public ByteSink {
   public:
    void write(std::string_view bytes) override;
  };

  int key_fd_ = -1;
  int display_fd_ = -1;
  bool own_key_fd_ = false;  // /dev/tty was opened here
  bool lacks_descriptor_ = false;
  Output output_;
};

// Async-signal-safe: writes every byte to the display terminal (from
// start() on; nothing without a display terminal).
void emit(std::string_view bytes) noexcept;

// The display terminal's size; false when it cannot be told (no display
// terminal, or it does not say).
bool display_size(int& columns, int& rows) noexcept;

// Async-signal-safe: restores the saved line discipline and writes the
// cursor-shown / colours-reset bytes.  Idempotent; a no-op before start().
// Never blocks for long: a display terminal that takes nothing gets the
// bytes it takes within restore_write_bound_ms, and the rest is dropped, so
// every end (the last resort's in a signal handler too) goes on to exit.
void restore_terminal_now() noexcept;
constexpr int restore_write_bound_ms = 200;

// Async-signal-safe, for the SIGTSTP handler on the flow's thread: the
// cursor-shown / colours-reset bytes once more while the terminal is put
// back, since a drawing of the flow may have gone out after Ctrl+Z's
// restore on the keyboard thread.
void reassert_restored_now() noexcept;

// Async-signal-safe: raw mode again after the process was stopped and
// continued (SIGCONT), with SIGTTOU held off.  Does nothing after restore(),
// nor while the process is not in the terminal's foreground process group
// (continued in the background: the next SIGCONT, fg's, takes raw mode).
void reenter_terminal_now() noexcept;
// Async-signal-safe: the process is in the key terminal's foreground
// process group (true without a key terminal, or one that cannot tell).
bool in_foreground_now() noexcept;

// Async-signal-safe, for the Ctrl+Z key and the SIGTSTP handler: the
// terminal put back, the process group stopped as the terminal's own
// suspend key would, and on SIGCONT raw mode again and a redraw requested.
// Called from the keyboard thread for Ctrl+Z (it signals the process group
// with SIGTSTP; the handler does the rest).
void suspend_process() noexcept;

// The display changed the cursor's shape: the restore sets it back to the
// terminal's default.
void note_cursor_shape_changed() noexcept;

// The text of the message shown while the terminal is too small: at start
// (Ctrl+C gives up) or during the run (the job goes on meanwhile).  Its
// lines are broken between words to fit `columns` (CR LF between them).
enum class SizeWait : std::uint8_t { at_start, during_run };
std::string too_small_message(int columns, int rows, SizeWait when = SizeWait::at_start);
// `text` in lines of at most width - 1 characters joined by CR LF, broken
// at blanks; a word longer than a line is cut.
std::string wrap_words(std::string_view text, int width);

// The line on standard error when the open-file limit leaves no descriptor
// for what the run must hold from its start (the keyboard's wake pipe, the
// key terminal): the program does not start.
void say_too_few_descriptors();

}  // namespace splarn::host
