// The key and display terminals, raw mode, the size check and the restore.
//
// The saved state is one static record, filled once by Terminal::start()
// before any signal handler that reads it is installed; afterwards only
// atomics change, so restore_terminal_now() can run in a signal handler.
#include "host/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/io.hpp"
#include "host/keyboard.hpp"
#include "host/terminal_display.hpp"

namespace splarn::host {

namespace {

struct SavedTerminal {
  int key_fd = -1;
  int display_fd = -1;
  bool have_termios = false;
  termios original{};
  termios raw{};
  std::atomic<bool> started{false};   // start() ran and restore() did not
  std::atomic<bool> raw_on{false};    // the terminal is in the program's state
  std::atomic<bool> shape_changed{false};
};

SavedTerminal saved;

// Best effort, for signal handlers too.
void write_str(int fd, const char* s) noexcept { write_all(fd, s, std::strlen(s)); }

bool terminal_size(int fd, int& columns, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

void restore_at_exit() { restore_terminal_now(); }

}  // namespace

void note_cursor_shape_changed() noexcept { saved.shape_changed.store(true); }

void restore_terminal_now() noexcept {
  if (!saved.raw_on.exchange(false)) return;
  int saved_errno = errno;
  if (saved.have_termios) tcsetattr(saved.key_fd, TCSANOW, &saved.original);
  if (saved.display_fd >= 0) {
    // Colours reset, cursor shown, and its shape back to the default.
    write_str(saved.display_fd, "\x1b[0m\x1b[?25h");
    if (saved.shape_changed.load()) write_str(saved.display_fd, "\x1b[0 q");
  }
  errno = saved_errno;
}

void reenter_terminal_now() noexcept {
  if (!saved.started.load() || saved.raw_on.exchange(true)) return;
  int saved_errno = errno;
  if (saved.have_termios) tcsetattr(saved.key_fd, TCSANOW, &saved.raw);
  full_redraw_requested.store(true);
  errno = saved_errno;
}

std::string too_small_message(int columns, int rows) {
  return "SPLARN needs a terminal of at least 80 columns by 25 rows; this one has " +
         std::to_string(columns) + " by " + std::to_string(rows) +
         ".\r\nPlease enlarge the window, or press Ctrl+C to give up.";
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

void Terminal::start() {
  if (saved.started.load()) return;
  saved.key_fd = key_fd_;
  saved.display_fd = display_fd_;
  if (key_fd_ >= 0 && tcgetattr(key_fd_, &saved.original) == 0) {
    saved.have_termios = true;
    termios raw = saved.original;
    // Keys come byte by byte, unechoed; Ctrl+C, Ctrl+S and Ctrl+Z reach the
    // program as bytes (it has its own break, pause and printer keys).
    // Output processing is left as it was.
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    saved.raw = raw;
    tcsetattr(key_fd_, TCSANOW, &raw);
  }
  saved.started.store(true);
  saved.raw_on.store(true);
  std::atexit(restore_at_exit);
  if (display_fd_ >= 0) write_str(display_fd_, "\x1b[0m\x1b[?25l\x1b[H\x1b[2J");
}

bool Terminal::ensure_size() {
  if (display_fd_ < 0) return true;
  int columns = 0, rows = 0;
  auto big_enough = [&] {
    if (!terminal_size(display_fd_, columns, rows)) return true;  // cannot tell: go on
    return columns >= screen_columns && rows >= screen_rows;
  };
  if (big_enough()) return true;

  // Ask once; a terminal that allows it answers by resizing (and SIGWINCH).
  write_str(display_fd_, "\x1b[8;25;80t");
  for (int i = 0; i < 5 && !big_enough(); ++i) poll(nullptr, 0, 50);

  bool shown = false;
  int shown_columns = -1, shown_rows = -1;
  while (!big_enough()) {
    if (!shown || columns != shown_columns || rows != shown_rows) {
      std::string text = "\x1b[0m\x1b[H\x1b[2J" + too_small_message(columns, rows);
      write_all(display_fd_, text.data(), text.size());
      shown = true;
      shown_columns = columns;
      shown_rows = rows;
    }
    bool give_up = watcher.break_request.load() || watcher.terminate_request.load();
    pollfd pfd{key_fd_, POLLIN, 0};
    if (!give_up && poll(&pfd, key_fd_ >= 0 ? 1 : 0, 200) > 0) {
      char buf[64];
      ssize_t n = ::read(key_fd_, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) give_up = true;
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == 0x03) give_up = true;
    }
    if (give_up) {
      write_str(display_fd_, "\x1b[H\x1b[2J");
      restore();
      std::fprintf(stderr,
                   "splarn: the terminal is %d by %d, smaller than the 80 by 25 the program needs; "
                   "gave up.\n",
                   columns, rows);
      return false;
    }
  }
  write_str(display_fd_, "\x1b[0m\x1b[H\x1b[2J");
  full_redraw_requested.store(true);
  return true;
}

void Terminal::restore() {
  if (!saved.started.exchange(false)) return;
  restore_terminal_now();
}

void Terminal::bell() const {
  if (display_fd_ >= 0) write_all(display_fd_, "\a", 1);
}

}  // namespace splarn::host
