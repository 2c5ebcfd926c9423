// Signals of the run.
//
//   SIGINT           as Ctrl+C on the key terminal: a break request (a
//                    resume while paused), and the key press ends a pause.
//   SIGTERM, SIGHUP  terminate_request and request_waiting; the flow ends at
//                    its next statement through the normal end sequence.  A
//                    second one, or the first when the run has not ended
//                    3 s later, restores the terminal and exits with 0 from
//                    the handler itself.
//   SIGWINCH         the next drawing is a full redraw.
//   SIGTSTP          the terminal is restored before the process stops;
//   SIGCONT          raw mode again and a full redraw.
//   SIGXFSZ          ignored: a write beyond the file-size limit fails with
//                    EFBIG ("Disk full") and the run ends through its report.
//   SIGPIPE          ignored: a write to a pipe without a reader fails with
//                    EPIPE instead of killing the run in the middle of a job.
#pragma once

namespace splarn::host {

class TerminalKeyboard;

// `keys` may be null (no keyboard thread); it must outlive remove_signals().
void install_signals(TerminalKeyboard* keys);
// Back to the default dispositions; cancels the 3 s fallback.
void remove_signals();

constexpr unsigned terminate_grace_seconds = 3;

}  // namespace splarn::host
