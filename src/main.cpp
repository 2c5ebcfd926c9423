// Wires the real host services and starts the process.
//
// main() maps the drives from the environment, keeps the command line as the
// raw command tail and hands the flow to start_program, with the hooks that
// the end of the process needs from the floors above the run-time services.
// The host itself (terminal, display, keyboard reader, signals) is set up by
// start_host once start_program has made its start-up checks and knows
// whether standard input and output are redirected, and given back by
// stop_host at every end.
#include <cstdlib>
#include <optional>
#include <string>

#include "app/flow.hpp"
#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "console/pause.hpp"
#include "files/channel.hpp"
#include "files/write.hpp"
#include "host/drives.hpp"
#include "host/io.hpp"
#include "host/printer.hpp"
#include "host/screen.hpp"
#include "host/signals.hpp"
#include "host/terminal.hpp"
#include "host/terminal_display.hpp"
#include "host/terminal_keyboard.hpp"
#include "host/tick_source.hpp"
#include "host/write_behind.hpp"
#include "runtime/command_tail.hpp"
#include "runtime/process.hpp"

namespace {

using namespace splarn;

// Everything the run holds on the host, alive until the process exits.
struct HostServices {
  std::optional<host::Terminal> terminal;
  std::optional<host::FdSink> screen_out;
  std::optional<host::TerminalDisplay> terminal_display;
  host::MemoryDisplay memory_display;  // standard output is not a terminal
  std::optional<host::TerminalKeyboard> keys;
  std::optional<host::MonotonicTicks> ticks;
  host::BufferedFdSink standard_output{1};
  host::FdSource standard_input{0};
  host::PrinterEchoSink printer;
  bool signals_installed = false;
};

HostServices services;

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

bool start_host() {
  HostServices& s = services;
  s.terminal.emplace();
  host::Terminal& term = *s.terminal;
  term.start();
  // From raw mode on, SIGTERM, SIGHUP and SIGINT must find their handlers:
  // the size wait below gives up on them with the terminal put back.
  host::install_signals(nullptr);
  s.signals_installed = true;
  if (!term.ensure_size()) return false;  // the terminal said why

  host::Display* display = &s.memory_display;
  if (term.has_display()) {
    s.screen_out.emplace(term.display_fd());
    s.terminal_display.emplace(*s.screen_out, env_or_empty("TERM"), env_or_empty("COLORTERM"));
    display = &*s.terminal_display;
  }
  s.keys.emplace(term.key_fd());
  s.keys->start();
  s.ticks.emplace();

  init_console(display, &s.standard_output, process.stdout_redirected, &s.printer);
  init_line_entry(&*s.keys, process.stdin_redirected ? &s.standard_input : nullptr);
  init_pause(&*s.ticks, &*s.keys);
  process.keys = &*s.keys;
  return true;
}

void stop_host() {
  HostServices& s = services;
  if (s.keys) s.keys->stop();
  if (s.signals_installed) {
    host::remove_signals();
    s.signals_installed = false;
  }
  if (s.terminal) s.terminal->restore();
}

// The whole program around `flow`: the real host, the hooks, the run.
// (Test programs reuse it with a flow of their own: they define
// SPLARN_NO_MAIN and include this file.)
[[noreturn]] [[maybe_unused]] void run_on_host(int argc, char** argv, void (*flow)()) {
  // Before anything takes a descriptor: a closed standard descriptor would
  // be handed to the first pipe or file opened and be read or written as if
  // it were the console.
  host::open_closed_standard_descriptors();
  host::init_drives_from_environment();
  set_raw_command_tail(argc, argv);
  // The disk channels' blocks are gathered into large host writes.
  host::enable_write_behind(true);

  ProcessHooks& h = process.hooks;
  h.close_all_channels = [] { close_channels({}); };
  h.restore_console = [] { restore_console(); };
  h.direct_output = [](std::string_view bytes) { direct_output(bytes); };
  h.toggle_printer_echo = [] { console.printer_echo = !console.printer_echo; };
  h.flush_display = [] { flush_display(); };
  h.settle_writes = [] { settle_writes(); };
  h.end_read_step = [] { current_channel = nullptr; };
  h.start_host = start_host;
  h.stop_host = stop_host;

  start_program(flow);
}

}  // namespace

#ifndef SPLARN_NO_MAIN
int main(int argc, char** argv) { run_on_host(argc, argv, [] { run_program(); }); }
#endif
