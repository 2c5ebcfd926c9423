// The key and display terminals, raw mode, the size check, the restore and
// suspending.
//
// The saved state is one record of the host state, filled once by Terminal::start()
// before any signal handler that reads it is installed; afterwards only
// atomics change, so restore_terminal_now() and emit() can run in a signal
// handler.
#include "host/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_state.hpp"
#include "host/io.hpp"
#include "host/redraw.hpp"
#include "host/screen.hpp"
#include "host/terminal_sequences.hpp"
#include "host/wait.hpp"

namespace splarn::host {

namespace {

// The saved record (host_state.hpp).  Every field a signal handler reads
// is a lock-free atomic, but the two termios records: they are written
// once, by start(), before `have_termios` says they are there and before any
// handler that reads them is installed, and never again.
SavedTerminal& saved = state.terminal;

long long now_ms() noexcept {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Writes to the display terminal without ever blocking for longer than
// restore_write_bound_ms in all: a terminal that takes nothing (its output
// stopped, a window that is never read) must not hold an end for good, the
// last resort's inside a signal handler least of all.  The descriptor is
// made non-blocking for these bytes only (its flags are shared with the
// shell) and waited on in poll.  What the bound leaves unwritten is lost.
// Async-signal-safe.
void emit_within_bound(std::string_view bytes) noexcept {
  const int fd = saved.display_fd.load(std::memory_order_relaxed);
  if (fd < 0 || bytes.empty()) return;
  const int saved_errno = errno;
  const int flags = fcntl(fd, F_GETFL);
  const bool made_nonblocking =
      flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  const long long deadline = now_ms() + restore_write_bound_ms;
  std::size_t done = 0;
  int error = 0;
  write_loop(bytes.size(), done, error, [&](std::size_t at) -> long {
    for (;;) {
      const long w = long(::write(fd, bytes.data() + at, bytes.size() - at));
      if (w >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return w;
      const long long left = deadline - now_ms();
      if (left <= 0) return -1;  // given up: errno is EAGAIN
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, int(left)) < 0 && errno != EINTR) return -1;
    }
  });
  if (made_nonblocking) fcntl(fd, F_SETFL, flags);
  errno = saved_errno;
}

// The bytes that give the display terminal back as found: colours reset,
// cursor shown, and its shape back to the terminal's default.
// One write, so that nothing another thread draws comes between them; no
// allocation (signal handlers); never blocked for long (emit_within_bound).
void emit_restore_bytes() noexcept {
  char bytes[32];
  std::size_t n = 0;
  auto add = [&](std::string_view s) {
    for (char c : s)
      if (n < sizeof bytes) bytes[n++] = c;
  };
  add(sequence::attributes_off);
  if (saved.cursor_visibility.load()) add(sequence::cursor_shown);
  if (saved.shape_changed.load()) add(sequence::default_cursor_shape);
  emit_within_bound(std::string_view(bytes, n));
}

void restore_at_exit() { restore_terminal_now(); }

}  // namespace

void emit(std::string_view bytes) noexcept {
  const int fd = saved.display_fd.load(std::memory_order_relaxed);
  if (fd >= 0) write_all(fd, bytes.data(), bytes.size());
}

void Terminal::Output::write(std::string_view bytes) { emit(bytes); }

bool display_size(int& columns, int& rows) noexcept {
  const int fd = saved.display_fd.load(std::memory_order_relaxed);
  winsize ws{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

void note_cursor_shape_changed() noexcept { saved.shape_changed.store(true); }

void restore_terminal_now() noexcept {
  if (!saved.raw_on.exchange(false)) return;
  int saved_errno = errno;
  // When the process group is stopped from outside, the shell may already
  // have taken the terminal back from the program's group while this runs
  // in the SIGTSTP handler: SIGTTOU would then stop the program halfway
  // through, and the stop it goes on to would come only after the shell's
  // fg.  Putting the terminal back as found is always wanted, in the
  // foreground or not: SIGTTOU is held for it.
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  if (saved.have_termios.load()) tcsetattr(saved.key_fd.load(), TCSANOW, &saved.original);
  emit_restore_bytes();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved_errno;
}

bool in_foreground_now() noexcept {
  const int fd = saved.key_fd.load();
  if (fd < 0) return true;
  const int saved_errno = errno;
  const pid_t owner = tcgetpgrp(fd);
  errno = saved_errno;
  // A terminal that cannot tell (not a terminal any more) holds nobody back.
  return owner < 0 || owner == getpgrp();
}

void reenter_terminal_now() noexcept {
  if (!saved.started.load() || saved.raw_on.load()) return;
  // Continued in the background (bg, or the shell's kill of a stopped job,
  // which sends SIGCONT after the signal): the terminal is the shell's, and
  // taking it would only stop the program again (SIGTTOU), with the
  // signal's end held up until fg.  Raw mode returns with the SIGCONT of fg.
  if (!in_foreground_now()) return;
  if (saved.raw_on.exchange(true)) return;
  int saved_errno = errno;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  if (saved.have_termios.load()) tcsetattr(saved.key_fd.load(), TCSANOW, &saved.raw);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved_errno;
}

void reassert_restored_now() noexcept {
  if (saved.raw_on.load()) return;
  emit_restore_bytes();
}

void suspend_process() noexcept {
  // As the terminal's own suspend key: the whole process group stops (a
  // pipeline around the program too).  The terminal is put back before the
  // signal goes out, while the program still owns it: the other processes
  // of the group stop at once, and the shell takes the terminal as soon as
  // they have.  The SIGTSTP handler takes raw mode again after the stop.
  int saved_errno = errno;
  restore_terminal_now();
  ::kill(0, SIGTSTP);
  errno = saved_errno;
}

std::string wrap_words(std::string_view text, int width) {
  // The last column is left free: a terminal that wraps as soon as it is
  // written would otherwise add an empty line after a full one.
  const std::size_t room = width > 1 ? std::size_t(width - 1) : 1;
  std::string out;
  std::size_t line = 0;  // characters on the current line
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    while (!word.empty()) {
      if (line > 0 && line + 1 + std::min(word.size(), room) > room) {
        out += "\r\n";
        line = 0;
      } else if (line > 0) {
        out += ' ';
        ++line;
      }
      // A word longer than a line is cut where the line ends.
      const std::size_t take = std::min(word.size(), room - line);
      out += word.substr(0, take);
      line += take;
      word.remove_prefix(take);
    }
  }
  return out;
}

std::string too_small_message(int columns, int rows, SizeWait when) {
  const std::string need = "SPLARN needs a terminal of at least 80 columns by 25 rows; this one has " +
                           std::to_string(columns) + " by " + std::to_string(rows) + ".";
  const char* what = when == SizeWait::at_start ? "Please enlarge the window, or press Ctrl+C to give up."
                                                : "Please enlarge the window; the job goes on meanwhile.";
  return wrap_words(need, columns) + "\r\n" + wrap_words(what, columns);
}

void say_too_few_descriptors() {
  rlimit lim{};
  std::string limit = "the open-file limit";
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    limit += " (" + std::to_string(lim.rlim_cur) + ")";
  std::fprintf(stderr,
               "splarn: %s leaves no file descriptor free for the keyboard and the terminal; "
               "cannot start. Raise it (ulimit -n) and run again.\n",
               limit.c_str());
}

Terminal::Terminal() {
  if (isatty(STDOUT_FILENO)) display_fd_ = STDOUT_FILENO;
  if (isatty(STDIN_FILENO)) {
    key_fd_ = STDIN_FILENO;
  } else if (display_fd_ >= 0) {
    key_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    own_key_fd_ = key_fd_ >= 0;
    // No controlling terminal is a run without keys; no free descriptor is
    // a run that cannot start.
    lacks_descriptor_ = key_fd_ < 0 && (errno == EMFILE || errno == ENFILE);
  }
}

Terminal::~Terminal() {
  restore();
  if (own_key_fd_) ::close(key_fd_);
}

void Terminal::start(const TerminalCaps& caps) {
  if (saved.started.load()) return;
  saved.key_fd.store(key_fd_);
  saved.cursor_visibility.store(caps.cursor_visibility);
  saved.display_fd.store(display_fd_);
  if (key_fd_ >= 0 && tcgetattr(key_fd_, &saved.original) == 0) {
    termios raw = saved.original;
    // Keys come byte by byte, unechoed; Ctrl+C, Ctrl+S and Ctrl+Z reach the
    // program as bytes (it has its own break, pause and printer keys, and
    // suspends itself on Ctrl+Z after putting the terminal back).  Output
    // processing is left as it was.
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    saved.raw = raw;
    // Both records are complete before a handler can be told they are there.
    saved.have_termios.store(true);
    tcsetattr(key_fd_, TCSANOW, &raw);
  }
  saved.started.store(true);
  saved.raw_on.store(true);
  std::atexit(restore_at_exit);
  std::string clear(sequence::attributes_off);
  if (caps.cursor_visibility) clear += sequence::cursor_hidden;
  clear += sequence::cursor_home;
  clear += sequence::erase_screen;
  emit(clear);
}

bool Terminal::ensure_size(KeySource& keys) {
  if (display_fd_ < 0) return true;
  int columns = 0, rows = 0;
  auto big_enough = [&] {
    if (!display_size(columns, rows)) return true;  // cannot tell: go on
    return columns >= screen_columns && rows >= screen_rows;
  };
  if (big_enough()) return true;

  // Ask once; a terminal that allows it answers by resizing (and SIGWINCH,
  // which wakes the wait).
  emit(sequence::ask_80_by_25);
  for (int i = 0; i < 5 && !big_enough(); ++i) wait({.keys = &keys, .press_mark = keys.presses(), .timeout_ms = 50});

  bool shown = false;
  int shown_columns = -1, shown_rows = -1;
  while (!big_enough()) {
    if (!shown || columns != shown_columns || rows != shown_rows) {
      emit(std::string(sequence::clear_home) + too_small_message(columns, rows));
      shown = true;
      shown_columns = columns;
      shown_rows = rows;
    }
    // Ctrl+C (the keyboard thread raises the break request), SIGINT, the
    // host's end of the run, or a key terminal that is gone: give up.  The
    // other requests have nobody to take them and are dropped with it.
    const bool broke = take_raised(state.watcher).brk;
    if (broke || state.watcher.terminate_request.load() || (key_fd_ >= 0 && keys.ended())) {
      emit(std::string(sequence::cursor_home) + std::string(sequence::erase_screen));
      restore();
      // A signal that ends the run ends it quietly, with its own status
      // (the caller sees terminate_signal); only giving up is explained.
      if (!state.watcher.terminate_request.load())
        std::fprintf(stderr,
                     "splarn: the terminal is %d by %d, smaller than the 80 by 25 the program needs; "
                     "gave up.\n",
                     columns, rows);
      return false;
    }
    // Anything else typed here is not for the program.
    keys.flush();
    const WaitEnd end = wait({.keys = &keys, .press_mark = keys.presses(), .timeout_ms = 200});
    // After a resize the size is looked at again; after a resume the shell
    // may have written over the message: shown again.
    if (end == WaitEnd::redraw && take_redraw()) shown = false;
  }
  keys.flush();
  // The message goes; the display's first drawing is a full one.
  emit(sequence::clear_home);
  return true;
}

void Terminal::restore() {
  if (!saved.started.exchange(false)) return;
  // Put back at a stop and not taken again (the run went on in the
  // background): the line discipline is the shell's already, but what was
  // drawn since may have hidden the cursor or left a colour on.
  if (!saved.raw_on.load()) reassert_restored_now();
  else restore_terminal_now();
}

}  // namespace splarn::host
