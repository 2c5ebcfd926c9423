// The signal handlers of the run.  Every handler only touches atomics, the
// wake pipe of the keyboard, the terminal's saved state and, at the last
// resort, the files' unsaved lines, with async-signal-safe calls only.
#include "host/signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "host/keys.hpp"
#include "host/host_state.hpp"
#include "host/keyboard.hpp"
#include "host/redraw.hpp"
#include "host/terminal.hpp"
#include "host/terminal_keyboard.hpp"
#include "host/write_behind.hpp"

namespace splarn::host {

namespace {

SignalState& signals = state.signals;
WatcherFlags& watcher = state.watcher;

void set_handler(int sig, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void on_interrupt(int) {
  // As Ctrl+C on the key terminal: Ctrl+Break.
  raise_requests(watcher, watch_key(keys::ctrl_c, watcher.paused.load()));
  wake_keyboard_now(Wake::interrupt);
}

// The last resort: what the channels hold is written at its place, whole
// lines only, the terminal is put back, and the process ends with the
// status of the signal that began the end.
[[noreturn]] void end_now() {
  write_unsaved_now();
  restore_terminal_now();
  const int sig = signals.ending_signal.load();
  _exit(128 + (sig != 0 ? sig : SIGTERM));
}

// Every signal whose default ends the process, but SIGINT (the break),
// SIGPIPE and SIGXFSZ (ignored) and the faults.  The first asks the flow to
// end through the run's own end and gives it terminate_grace_seconds; a
// later one only shortens that wait; when it is over, end_now.
void on_ending(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // The grace wait's own alarm (sent by the kernel) ends it.
  const bool grace_over = sig == SIGALRM && info != nullptr && info->si_code == SI_KERNEL;
  int first = 0;
  if (signals.ending_signal.compare_exchange_strong(first, sig)) {
    watcher.terminate_signal.store(sig);
    watcher.terminate_request.store(true);
    watcher.request_waiting.store(true);
    wake_keyboard_now(Wake::waiters);
    alarm(terminate_grace_seconds);
  } else if (grace_over) {
    end_now();
  } else {
    // Asked again (the window closing sends two): the run gets a short
    // moment more, not the whole wait again.
    const unsigned left = alarm(0);
    alarm(left == 0 || left > terminate_second_grace_seconds ? terminate_second_grace_seconds : left);
  }
  errno = saved_errno;
}

// A fault (or the abort of a failed check): nothing can be trusted to run
// on, but the terminal is put back before the signal takes its course, with
// whatever handler was there before this one (a sanitizer's report, say).
// The one thing a handler here reads that is not a lock-free atomic, the
// previous handler: a struct cannot be one.  Each record is written by the
// very sigaction that installs on_fault for its signal, and never while
// on_fault is installed.
// One of the fault signals sent by another process (kill -SEGV, kill
// -ABRT): no fault happened, the sender only asks the run to end.  The
// program's own abort() (raise, from this process) is a failed check and
// keeps the fault's course.
bool sent_from_outside(const siginfo_t* info) {
  return info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
}

void on_fault(int sig, siginfo_t* info, void* context) {
  if (sent_from_outside(info)) {
    // Ended as SIGTERM ends the run: whole lines in the files, the
    // terminal put back, 128 plus the signal.  Once the run's handlers are
    // gone it is one more ending signal on the way out, and ignored.
    if (!signals.handlers_removed.load()) on_ending(sig, info, context);
    return;
  }
  restore_terminal_now();
  sigaction(sig, &signals.fault_before[sig], nullptr);
  // Sent by someone: sent again, and taken when this handler returns.  A
  // real fault happens again at once when the handler returns.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
constexpr int fixed_ending_signals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                                        SIGXCPU, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPOLL, SIGPWR};

template <typename F>
void for_each_ending_signal(F f) {
  for (int sig : fixed_ending_signals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

void set_info_handler(int sig, void (*handler)(int, siginfo_t*, void*), struct sigaction* before = nullptr) {
  struct sigaction sa{};
  sa.sa_sigaction = handler;
  sigemptyset(&sa.sa_mask);
  // The ending signals do not interrupt one another's handler.
  for_each_ending_signal([&](int s) { sigaddset(&sa.sa_mask, s); });
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigaction(sig, &sa, before);
}

void on_winch(int) { request_redraw(); }

void on_stop(int) {
  int saved_errno = errno;
  // The terminal as it was found while the program is stopped: the shell
  // and whatever runs meanwhile get it in cooked mode, cursor shown.
  restore_terminal_now();
  reassert_restored_now();
  // Stop for real with the default action, then come back here.
  set_handler(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the stop happens here
  set_handler(SIGTSTP, on_stop);
  reenter_terminal_now();
  request_redraw();
  errno = saved_errno;
}

// Also after a stop that did not pass through on_stop (SIGSTOP): raw mode
// again if it was left, and the whole screen drawn at once.
void on_continue(int) {
  reenter_terminal_now();
  request_redraw();
}

// SIGXFSZ and SIGPIPE are not among them: they stay ignored to the end,
// so that the diagnostic written after the terminal is given back (on a
// closed pipe, over the file-size limit) fails quietly and the status stays
// the report's.
constexpr int handled[] = {SIGINT, SIGWINCH, SIGTSTP, SIGCONT};

}  // namespace

void install_signals() {
  signals.ending_signal.store(0);
  signals.handlers_removed.store(false);
  set_handler(SIGINT, on_interrupt);
  for_each_ending_signal([](int sig) { set_info_handler(sig, on_ending); });
  for (int sig : fault_signals) set_info_handler(sig, on_fault, &signals.fault_before[sig]);
  set_handler(SIGWINCH, on_winch);
  set_handler(SIGTSTP, on_stop);
  set_handler(SIGCONT, on_continue);
  ignore_write_signals();
}

void ignore_write_signals() {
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
  // A run that a signal is ending ends with that signal's status: one more
  // (the window closing sends two, a busy sender sends the second late)
  // must not kill it on its last steps, before the terminal is put back.
  const bool ending = signals.ending_signal.load() != 0;
  signals.handlers_removed.store(true);
  for_each_ending_signal([ending](int sig) { set_handler(sig, ending ? SIG_IGN : SIG_DFL, 0); });
  // A real fault takes its course as before; a fault signal sent from
  // outside while a signal ends the run is ignored like the ending ones
  // (on_fault stays for that).
  if (!ending)
    for (int sig : fault_signals) sigaction(sig, &signals.fault_before[sig], nullptr);
}

void block_signals_in_this_thread(sigset_t& before) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
}

void unblock_signals_in_this_thread(const sigset_t& before) { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

}  // namespace splarn::host
