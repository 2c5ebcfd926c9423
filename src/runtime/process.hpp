// Process start and end.
//
// start_program runs the start-up checks, sets up the host services, runs
// the flow once and catches what it throws: a RunTimeError is reported
// (report.hpp) and a BreakRequest becomes "*Break*"; every end goes through
// end_process.  What the end must do above this floor (close every channel,
// restore the console, write by direct console output, flip the printer
// echo) comes in as hooks wired by main.cpp, so nothing here includes the
// console, the files or the flow.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "host/keyboard.hpp"

namespace splarn {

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
  // Draw the screen in full (before a wait, at the end).
  std::function<void()> flush_display;
};

struct ProcessState {
  bool stdin_redirected = false;
  bool stdout_redirected = false;
  std::uint16_t current_error = 0;
  unsigned dos_major = 3, dos_minor = 30;
  host::KeySource* keys = nullptr;
  ProcessHooks hooks;
};

// The one process state of the run.
extern ProcessState process;

// Runs the flow once; never returns.
[[noreturn]] void start_program(const std::function<void()>& run_program);

// end_program: the normal end of the flow (current_error 0).
[[noreturn]] void end_program();
[[noreturn]] void end_process(int exit_code);

}  // namespace splarn
