// The signal handlers of the run.  Every handler only touches atomics, the
// wake pipe of the keyboard and the terminal's saved state, all of which are
// async-signal-safe to use.
#include "host/signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "host/keyboard.hpp"
#include "host/terminal.hpp"
#include "host/terminal_display.hpp"
#include "host/terminal_keyboard.hpp"
#include "host/write_behind.hpp"

namespace splarn::host {

namespace {

std::atomic<int> terminate_signals{0};

void set_handler(int sig, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void on_interrupt(int) {
  // As Ctrl+C on the key terminal: Ctrl+Break.
  auto& w = watcher;
  (w.paused.load() ? w.pause_request : w.break_request).store(true);
  w.request_waiting.store(true);
  wake_keyboard_now('I');
}

void on_terminate(int) {
  if (terminate_signals.fetch_add(1) > 0) {
    // Asked again: the flow did not get there; end from here, with the
    // file blocks already written out of the program's hands in their files.
    write_gathered_now();
    restore_terminal_now();
    _exit(0);
  }
  watcher.terminate_request.store(true);
  watcher.request_waiting.store(true);
  wake_keyboard_now('W');
  alarm(terminate_grace_seconds);
}

void on_alarm(int) {
  if (terminate_signals.load() == 0) return;
  write_gathered_now();
  restore_terminal_now();
  _exit(0);
}

void on_winch(int) { full_redraw_requested.store(true); }

void on_stop(int) {
  int saved_errno = errno;
  restore_terminal_now();
  // Stop for real with the default action, then come back here.
  set_handler(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the stop happens here
  set_handler(SIGTSTP, on_stop);
  reenter_terminal_now();
  errno = saved_errno;
}

void on_continue(int) { reenter_terminal_now(); }

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGWINCH, SIGTSTP, SIGCONT, SIGXFSZ, SIGPIPE};

}  // namespace

void install_signals(TerminalKeyboard*) {
  terminate_signals.store(0);
  set_handler(SIGINT, on_interrupt);
  set_handler(SIGTERM, on_terminate);
  set_handler(SIGHUP, on_terminate);
  set_handler(SIGALRM, on_alarm);
  set_handler(SIGWINCH, on_winch);
  set_handler(SIGTSTP, on_stop);
  set_handler(SIGCONT, on_continue);
  // A write past the file-size limit must fail with EFBIG, which the files
  // report as "Disk full", instead of killing the process with its channels
  // unclosed.
  set_handler(SIGXFSZ, SIG_IGN);
  // Likewise a write to a pipe whose reader has gone (standard output piped
  // into a program that ended) fails with EPIPE: the job goes on and its
  // files are written whole.
  set_handler(SIGPIPE, SIG_IGN);
}

void remove_signals() {
  alarm(0);
  for (int sig : handled) set_handler(sig, SIG_DFL, 0);
}

}  // namespace splarn::host
