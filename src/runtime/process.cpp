// Process start and end (see process.hpp for the order of the steps).
//
// The flow runs inside one try block.  What it throws is caught once, here:
// a RunTimeError is reported, a BreakRequest becomes "*Break*", a
// TerminateRequest ends the run quietly; each then runs end_process, which
// never returns.  end_process itself may meet a failure while it closes the
// channels: that failure is reported like any other and the closing starts
// again with the channels that are still open (a channel that fails to
// close is released before its error is raised, so the loop ends).
#include "runtime/process.hpp"

#include <cfenv>
#include <cstdlib>
#include <exception>
#include <new>
#include <unistd.h>

#include "host/ascii.hpp"
#include "host/cp437.hpp"
#include "host/shown_text.hpp"
#include "host/terminal.hpp"
#include "host/host_state.hpp"
#include "runtime/error.hpp"
#include "runtime/failure.hpp"
#include "runtime/messages.hpp"
#include "runtime/report.hpp"
#include "runtime/wait.hpp"

extern char** environ;

namespace splarn {

ProcessState process;

namespace {

host::ByteSink& standard_output() {
  static host::FdSink fd1(1);
  return process.stdout_sink != nullptr ? *process.stdout_sink : fd1;
}

host::ByteSink& standard_error() {
  static host::FdSink fd2(2);
  return process.stderr_sink != nullptr ? *process.stderr_sink : fd2;
}

void write_diagnostics() {
  if (!process.hooks.diagnose) return;
  // Each line is the line it means to be, and nothing in it reaches the
  // terminal as a control sequence: the diagnostic quotes the outside text
  // it shows, and any control byte left is written as its escape.
  for (const std::string& line : process.hooks.diagnose()) {
    standard_error().write(host::escape_controls(line));
    standard_error().write("\n");
  }
}

bool is_console(int fd) { return process.services->is_console(fd); }

[[noreturn]] void terminate_process(int status) {
  process.services->exit(status);
  __builtin_unreachable();  // every exit ends the process or throws
}

// The break's end: the type-ahead is emptied, "*Break*" stands where the
// cursor is, and the exit prompt follows on the next line.
void take_break() {
  if (process.input.keys != nullptr) process.input.keys->flush();
  process.current_error = err::break_code;
  if (process.first_end == 0) process.first_end = err::break_code;
  direct_write(message_text(msg::break_text));
}

// The host asked the run to end.  A signal that did so before anything
// else ended the run gives the exit status; one that comes once a report
// or a break is ending it only cuts the end's waits short.
void take_terminate() {
  process.terminating = true;
  if (process.first_end == 0 && process.ending_signal == 0)
    process.ending_signal = host::state.watcher.terminate_signal.load();
}

// Closes every channel.  A failure is reported and the closing goes on with
// the channels still open, until one pass closes them all.
void close_every_channel() {
  if (!process.hooks.close_all_channels) return;
  for (;;) {
    try {
      process.hooks.close_all_channels();
      return;
    } catch (const RunTimeError& e) {
      take_error(e.code);
      report_error();
    } catch (const BreakRequest&) {
      take_break();
    } catch (const TerminateRequest&) {
      take_terminate();
    }
  }
}

// Waits for one key without echo.  The run has ended, so Ctrl+C (and
// SIGINT) is no break here: it ends the wait like any other key.  The other
// requests that arrive meanwhile have nobody left to take them and are
// dropped.  Gives up when no key can come any more or the host asked the
// run to end.
void wait_for_any_key() {
  host::KeySource* keys = process.input.keys;
  if (keys == nullptr) return;
  for (;;) {
    if (host::state.watcher.terminate_request.load()) return;
    // Taken before the requests are looked at, so a press that comes after
    // them ends the wait below at once.
    const std::uint64_t mark = keys->presses();
    if (drop_requests().brk) return;
    if (keys->take_key()) return;
    if (keys->ended()) return;
    // A request ends the step; the loop drops it.
    wait_step({.keys = keys, .press_mark = mark, .timeout_ms = 250}, Heard::leave);
  }
}

}  // namespace

const char* environment_value(std::string_view prefix) {
  const char* const* env = process.environment != nullptr ? process.environment : environ;
  if (env == nullptr) return nullptr;
  for (; *env != nullptr; ++env) {
    std::string_view entry(*env);
    if (entry.starts_with(prefix)) return *env + prefix.size();
  }
  return nullptr;
}

bool parse_dos_version(std::string_view text, unsigned& major, unsigned& minor) {
  std::size_t i = 0;
  unsigned ma = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && ma < 1000) ma = ma * 10 + unsigned(text[i++] - '0');
  if (i == 0) return false;
  unsigned mi = 0;
  if (i < text.size()) {
    if (text[i] != '.') return false;
    ++i;
    // The minor version counts hundredths: "2.1" is 2.10.
    std::size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
      if (text[i] < '0' || text[i] > '9' || digits == 2) return false;
      mi = mi * 10 + unsigned(text[i] - '0');
    }
    if (digits == 1) mi *= 10;
  }
  major = ma;
  minor = mi;
  return true;
}

void direct_write(std::string_view bytes) {
  if (process.host_started && process.hooks.direct_output) process.hooks.direct_output(bytes);
  else standard_output().write(bytes);
}

int exit_status() {
  // A signal that ended the run gives its own status, whatever the end met.
  if (process.ending_signal != 0) return 128 + process.ending_signal;
  const std::uint16_t first = process.first_end;
  if (first == 0) return 0;
  if (first == err::break_code) return exit_break;
  // The start-up checks' own errors (9800h and up) are a refused start.
  if (first > 0xFF) return exit_cannot_start;
  return first;
}

void take_error(std::uint16_t code) {
  process.current_error = code;
  take_failure_note(process.first_end == 0);
  if (process.first_end == 0) process.first_end = code;
  if (process.hooks.end_read_step) process.hooks.end_read_step();
  std::feclearexcept(FE_ALL_EXCEPT);
}

void exit_prompt() {
  if (process.stdin_redirected || process.stdout_redirected) return;
  direct_write(ascii::crlf);
  direct_write(message_text(msg::hit_any_key));
  if (process.hooks.flush_display) process.hooks.flush_display();
  process.services->sleep_ms(100);
  // The type-ahead is discarded, and with it a Ctrl+C typed before the
  // prompt stood.
  if (process.input.keys != nullptr) process.input.keys->flush();
  drop_requests();
  wait_for_any_key();
  direct_write(ascii::crlf);
  if (process.hooks.flush_display) process.hooks.flush_display();
}

[[noreturn]] void end_process() {
  process.ending = true;
  close_every_channel();
  if (process.current_error != 0 && !process.terminating && !host::state.watcher.terminate_request.load())
    exit_prompt();
  if (process.host_started) {
    if (process.hooks.restore_console) process.hooks.restore_console();
    if (process.hooks.flush_display) process.hooks.flush_display();
    process.host_started = false;
    process.services->stop();
  }
  write_diagnostics();
  terminate_process(exit_status());
}

[[noreturn]] void end_program() {
  process.current_error = 0;
  end_process();
}

// The host could not be set up for want of memory (or of a thread for the
// keyboard): the run-time's own start-up failure, "Out of memory", said
// once the terminal is back as it was.
[[noreturn]] void refuse_start_without_memory(std::string_view what) {
  process.services->stop();
  take_error(err::out_of_memory);
  report_error();
  standard_error().write("splarn: could not start: not enough memory");
  standard_error().write(what);
  standard_error().write("\n");
  terminate_process(exit_cannot_start);
}

namespace {

// The start-up checks, in their order (process.hpp): the operating-system
// version, the NO87 line, the redirections, the host's start.  Returns only
// when the run may go on; a refused start ends the process here.
void start_up_checks() {
  // The operating-system version.
  if (const char* v = environment_value("SPLARN_DOS_VERSION=")) {
    unsigned major, minor;
    if (parse_dos_version(v, major, minor)) {
      process.dos_major = major;
      process.dos_minor = minor;
    }
  }
  auto refuse_version = [] {
    standard_error().write("splarn: the operating-system version " + std::to_string(process.dos_major) + "." +
                           (process.dos_minor < 10 ? "0" : "") + std::to_string(process.dos_minor) +
                           " (SPLARN_DOS_VERSION) is refused: SPLARN needs 2.10 or later\n");
  };
  if (process.dos_major < 2) {
    refuse_version();
    terminate_process(exit_cannot_start);
  }

  // NO87: its value, leading blanks skipped, on a line of its own.
  if (const char* v = environment_value("NO87=")) {
    std::string_view text(v);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty()) {
      if (is_console(1)) {
        // On the terminal every byte is shown by its glyph, as the console
        // shows it: the environment never sends the terminal a control
        // sequence.
        std::string shown;
        for (char b : text) shown += host::cp437_glyph(std::uint8_t(b));
        standard_output().write(shown);
      } else {
        standard_output().write(text);
      }
      standard_output().write(ascii::crlf);
    }
  }

  if (process.dos_major == 2 && process.dos_minor < 10) {
    // Nothing has been changed yet and no channel can be open: the report,
    // and the process ends.
    process.current_error = process.first_end = err::requires_dos_2_10;
    report_error();
    refuse_version();
    terminate_process(exit_status());
  }

  process.stdout_redirected = !is_console(1);
  process.stdin_redirected = !is_console(0);

  bool started = true;
  try {
    started = process.services->start();
  } catch (const std::bad_alloc&) {
    refuse_start_without_memory("");
  } catch (const std::exception& e) {
    refuse_start_without_memory(std::string(" for the keyboard reader (") + e.what() + ")");
  }
  if (!started) {
    process.services->stop();
    // SIGTERM or SIGHUP while the start waited (for a terminal large
    // enough): the run ends with the signal's status, as it would later.
    const int sig = host::state.watcher.terminate_signal.load();
    terminate_process(sig != 0 ? 128 + sig : exit_cannot_start);
  }
  process.host_started = true;
}

// The run: the flow inside the one try, then whatever ended it reported (a
// failure of the gathered file blocks first), then the end of the process.
[[noreturn]] void run_flow(const std::function<void()>& run_program) {
  enum class End { report, brk, terminate } end = End::report;
  std::uint16_t code = 0;
  try {
    run_program();
    // The flow ends through end_program; a flow that returns ends the same way.
    end_program();
  } catch (const RunTimeError& e) {
    code = e.code;
  } catch (const BreakRequest&) {
    end = End::brk;
  } catch (const TerminateRequest&) {
    end = End::terminate;
  }
  // The flow is over: from here on nothing takes the watcher's requests,
  // and a wait that a break or the end of the run should end gives up (the
  // report or "*Break*" on a full pipe, say).
  process.ending = true;
  // A gathered file block that fails was written before whatever ended the
  // run: its failure is the one reported.
  try {
    settle_file_writes();
  } catch (const RunTimeError& e) {
    end = End::report;
    code = e.code;
  }
  switch (end) {
    case End::report:
      take_error(code);
      report_error();
      break;
    case End::brk:
      take_break();
      break;
    case End::terminate:
      take_terminate();
      break;
  }
  end_process();
}

}  // namespace

namespace {

// The new handler of the start (async-signal-safe calls only, nothing
// allocated).
[[noreturn]] void start_without_memory() {
  host::restore_terminal_now();
  static constexpr char text[] = "splarn: not enough memory to start\n";
  host::write_all(2, text, sizeof text - 1);
  _exit(exit_cannot_start);
}

}  // namespace

void end_start_on_failed_allocation() noexcept { std::set_new_handler(start_without_memory); }

[[noreturn]] void start_program(const std::function<void()>& run_program) {
  end_start_on_failed_allocation();
  start_up_checks();
  // From here a failed allocation is the run's "Out of memory".
  std::set_new_handler(nullptr);
  run_flow(run_program);
}

}  // namespace splarn
