// Process start and end.
//
// start_program runs the start-up checks, sets up the host services, runs
// the flow once and catches what it throws: a RunTimeError is reported
// (report.hpp) and a BreakRequest becomes "*Break*"; every end goes through
// end_process.
//
// Two ways lead out of this floor, each set once before start_program
// (wiring.cpp, or a test): the hooks go up, into the floors above (close
// every channel, restore the console, write by direct console output, flip
// the printer echo, draw, write the gathered blocks, end the read step,
// the diagnostic), so nothing here includes the console, the files or the
// flow; the host services go down (process.services, host_services.hpp:
// the host's start and stop, whether a descriptor is the console, the
// waits, the exit), so that a test runs the whole process on a twin.
//
// Start-up order: the operating-system version (SPLARN_DOS_VERSION, else
// 3.30; below 2 the process ends silently, below 2.10 with "Requires DOS
// 2.10 or later"), the NO87 entry of the environment, whether standard
// output and standard input are redirected, then the host (services->
// start: terminal, console, keyboard), then the flow.
//
// The end: every channel closed (a failure there is reported and the
// closing goes on), the exit prompt when current_error is not 0, the console
// and the host given back, the diagnostic lines on standard error (hooks.
// diagnose; so they never land inside the program's screen), then the exit
// status (exit_status): 0 after the
// farewell, the number of the error whose report ended the run (the first
// report's when the closing reported another), 130 after a break, 1 when
// the program could not start on this host (the operating-system version
// refused, or the host's start said why on standard error), and 128 plus the
// signal's number when a signal ended the run (SIGTERM, SIGHUP, ...: the
// first one, whatever the end met afterwards; one that only cut short the
// exit prompt of a report or a break leaves that end's status).  So a script can tell
// a failed run from a good one; the screen and the report are the same
// whatever the status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/ascii.hpp"
#include "host/clock.hpp"
#include "host/host_services.hpp"
#include "host/io.hpp"
#include "host/keyboard.hpp"
#include "host/write_behind.hpp"
#include "runtime/failure.hpp"
#include "runtime/location.hpp"

namespace splarn {

// The calls up into the floors above.
struct ProcessHooks {
  // close_channels with an empty list; may throw RunTimeError.
  std::function<void()> close_all_channels;
  // The console part of the end.
  std::function<void()> restore_console;
  // Direct console output: at the cursor as a teletype, or to standard
  // output when that is redirected.
  std::function<void(std::string_view)> direct_output;
  // check_break's printer-echo flip.
  std::function<void()> toggle_printer_echo;
  // LPT1's file is one that a channel of the job holds or has held: the
  // console drops the printer echo (and the flip refuses to turn it on).
  std::function<bool()> printer_file_of_job;
  // Draw the screen in full (before a wait, at the end).
  std::function<void()> flush_display;
  // Draw every cell again, and nothing else (a resize or a resume, served
  // in a wait: a wait inside an output must not hand on that output again).
  std::function<void()> redraw_screen;
  // Writes out the file blocks that the host gathered (write-behind); raises
  // the failure of a gathered block as that block's own error.  For the
  // run-time floor's own holds and its end (settle_file_writes).
  std::function<void()> settle_writes;
  // The files' end of the read or print step in progress (end_input):
  // afterwards no channel is current (a raise leaves no channel selected).
  std::function<void()> end_read_step;
  // The lines (without line ends) that say on standard error, in host
  // terms, what ended the run: after a report, or the warning after a run
  // that completed; none otherwise.  Called once the terminal is given
  // back.
  std::function<std::vector<std::string>()> diagnose;
};

// The keyboard and the clock of the run: set by start_host (tests put their
// twins here), read by check_break, line entry, the timed pause and the
// keyboard device.  The one place they are kept.
struct InputServices {
  host::KeySource* keys = nullptr;
  host::TickSource* ticks = nullptr;
  // The millisecond clock of the waits that count their own time (a serial
  // port's handshake lines).
  host::MsClock clock = host::monotonic_ms;
};

// The runtime floor's state, one object (`process`, process.cpp).  A
// fresh ProcessState is a fresh run: `process = ProcessState{}` is its one
// reset (the tests' fixtures).  Invariants: the start-up fields
// (redirection, version, environment) are set once before the flow; input
// and hooks are set before start_program and not changed during the run;
// current_error and first_end are 0 until a raise; ending, once set, stays
// set; location is the call site of the service call under way (set only
// by record_call_site); line_labels is the flow's table of labelled groups
// (set_line_labels); raw_tail always ends in CR and holds at most 127 bytes
// before it; break_pending is a break taken by check_break and not yet
// acted on.  What a signal handler reads is not here: the watcher's flags
// and the host's last-resort state are the host floor's, lock-free atomic.
struct ProcessState {
  bool stdin_redirected = false;
  bool stdout_redirected = false;
  std::uint16_t current_error = 0;
  unsigned dos_major = 3, dos_minor = 30;
  InputServices input;
  ProcessHooks hooks;
  // The host services of the run (host_services.hpp): the wiring's terminal
  // host, or a test's twin; the bare host until one is set.  Never null.
  host::HostServices* services = &host::bare_host();
  // Standard output before the console is up (the NO87 text, the start-up
  // report); null: file descriptor 1.
  host::ByteSink* stdout_sink = nullptr;
  // Standard error, for the diagnostics; null: file descriptor 2.
  host::ByteSink* stderr_sink = nullptr;
  // The environment, "NAME=value" entries ending in a null pointer; null:
  // the process environment.
  const char* const* environment = nullptr;
  // The host's start succeeded: the end must give the host back.
  bool host_started = false;
  // The host asked the run to end (SIGTERM, SIGHUP): no exit prompt.
  bool terminating = false;
  // The flow is over (what ended it is being reported, or end_process is
  // under way): nothing takes the watcher's requests any more.
  bool ending = false;
  // A break came while the end was under way: every wait of the end gives
  // up from then on (take_requests).
  bool break_in_end = false;
  // The signal whose request ended the run, before any report or break
  // did; 0 for none.
  int ending_signal = 0;
  // What ended the run first: the code of the first error reported or the
  // break code; 0 while nothing has.  A later report (while closing) does
  // not change it.
  std::uint16_t first_end = 0;
  // What the failing services noted for the diagnostic (failure.hpp).
  FailureNotes failures;
  // The call site of the service call under way (location.hpp).
  Location location;
  std::vector<LineLabel> line_labels;
  // The command tail as the host gave it (command_tail.hpp).
  ByteString raw_tail = ByteString(1, char(ascii::cr));
  // A break request taken by check_break, acted on when it returns.
  bool break_pending = false;
  // Drawings under way (the barrier's, a redraw's; wait.cpp): a wait
  // inside one is a wait of the drawing, not of the flow.
  int drawings = 0;
};

// The one process state of the run.
extern ProcessState process;

// Records the call site of the service call that follows.
inline void record_call_site(std::uint16_t offset) { process.location.offset = offset; }

// The gathered blocks are written out, and a failure among them is raised
// first: the output barrier (wait.hpp) and the end.  One load when nothing
// is gathered.
inline void settle_file_writes() {
  if (host::gather_pending() && process.hooks.settle_writes) process.hooks.settle_writes();
}

// Runs the flow once; never returns.  The flow runs with failed
// allocations thrown again (they are "Out of memory" reports).
[[noreturn]] void start_program(const std::function<void()>& run_program);

// From the first line of main until start_program has set up the host, a
// failed allocation is not thrown: at the edge of the address space even
// the exception could not be made, and the process would abort.  It ends
// the start at once instead: the terminal put back, one line on standard
// error, status 1.
void end_start_on_failed_allocation() noexcept;

// For the host's start (start_host): it cannot be set up for want of memory
// or of a thread; `what` follows "not enough memory" on standard error
// (" for the keyboard reader (...)", or nothing).  The terminal is put
// back, "Out of memory" reported, status 1.
[[noreturn]] void refuse_start_without_memory(std::string_view what);

// end_program: the normal end of the flow (current_error 0).
[[noreturn]] void end_program();
[[noreturn]] void end_process();

// The status the process exits with, from what ended the run first.
int exit_status();

// Exit statuses other than an error's own number.
constexpr int exit_break = 130;
constexpr int exit_cannot_start = 1;

// The steps of a raise before its report: current_error takes `code`, the
// read step in progress ends, the floating-point state is cleared.
void take_error(std::uint16_t code);

// "CR LF Hit any key to return to system", a key, "CR LF" -- unless
// standard input or output is redirected.
void exit_prompt();

// Writes by direct console output (standard output before the console is up).
void direct_write(std::string_view bytes);

// The value of the first environment entry that begins with `prefix`
// (which includes the "="), or null.
const char* environment_value(std::string_view prefix);

// "3.30" -> (3, 30), "2.1" -> (2, 10), "2.0" -> (2, 0); false when `text`
// is not a version.
bool parse_dos_version(std::string_view text, unsigned& major, unsigned& minor);

}  // namespace splarn
