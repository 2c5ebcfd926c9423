// Signals of the run.
//
//   SIGINT           as Ctrl+C on the key terminal: a break request (a
//                    resume while paused), and the key press ends a pause.
//   ending signals   every other signal whose default ends the process:
//                    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
//                    SIGXCPU, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPOLL, SIGPWR
//                    and the real-time signals.  The first sets
//                    terminate_request (and terminate_signal); the flow ends
//                    at its next statement or wait through the run's own end,
//                    with exit status 128 plus the signal's number.  If the
//                    run has not ended terminate_grace_seconds later, the
//                    handler ends it itself: the gathered blocks and every
//                    output channel's whole lines are written at their places
//                    in their files, the terminal is restored, and the
//                    process exits with the same status.  A later ending
//                    signal only shortens that wait to
//                    terminate_second_grace_seconds.
//   faults           SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS,
//                    SIGTRAP: the terminal is restored, then the signal takes
//                    its course with the handler that was there before (a
//                    sanitizer's report survives).  The same signals sent by
//                    another process (kill: si_code <= 0) are no fault: they
//                    end the run as the ending signals do, 128 plus their
//                    number.
//   SIGWINCH         a redraw request: every wait of the flow wakes and
//                    draws the whole screen at once (request_redraw).
//   SIGTSTP          (also sent by the keyboard thread for Ctrl+Z) the
//                    terminal is put back as found and the process stops;
//   SIGCONT          raw mode again and a redraw request.
//   SIGXFSZ          ignored: a write beyond the file-size limit fails with
//                    EFBIG ("Disk full") and the run ends through its report.
//   SIGPIPE          ignored: a write to a pipe without a reader fails with
//                    EPIPE instead of killing the run in the middle of a job.
//                    Both stay ignored until the process exits (from the
//                    start of main, ignore_write_signals): a diagnostic on a
//                    standard error that takes nothing more changes no status.
//
// Every handler runs on the thread of the flow: the other threads of the
// run start with every signal blocked (block_signals_in_this_thread around
// their creation), so the last resort finds the files' state as that thread
// left it, never half-seen from another thread.
#pragma once

#include <signal.h>

namespace splarn::host {

// Every handler above in place (SIGINT is heard through the watcher's flags
// and the keyboard's wake, whichever keyboard the run has).
void install_signals();
// Back to the default dispositions (SIGXFSZ and SIGPIPE stay ignored);
// cancels the grace wait.
void remove_signals();
// SIGXFSZ and SIGPIPE ignored, for the whole life of the process.
void ignore_write_signals();

// Blocks every signal in the calling thread, keeping the mask it had in
// `before`; a thread created meanwhile starts with them all blocked.
void block_signals_in_this_thread(sigset_t& before);
void unblock_signals_in_this_thread(const sigset_t& before);

constexpr unsigned terminate_grace_seconds = 3;
constexpr unsigned terminate_second_grace_seconds = 1;

}  // namespace splarn::host
