// A test program for the end-to-end tests: the real host around a small
// flow that prints one numbered line per statement, slowly enough that a
// test can watch it stand still while paused, then reads one line at the
// keyboard and shows it.
//
//   print_flow [count]      count statements (default 100), 40 ms apart
//
// After the count: "typed? " and a line entry; then "typed: <line>" and the
// normal end.  A key that resumed a pause is swallowed, so it must not
// appear in the typed line.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "runtime/break.hpp"
#include "runtime/command_tail.hpp"
#include "runtime/location.hpp"
#include "runtime/process.hpp"
#include "wiring/wiring.hpp"

namespace {

void print_flow() {
  splarn::ByteString tail = splarn::command_tail();
  long count = tail.empty() ? 100 : std::atol(tail.c_str());
  for (long i = 1; i <= count; ++i) {
    splarn::statement();
    splarn::record_call_site(0x0100);
    splarn::print_line("statement " + std::to_string(i));
    splarn::flush_display();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  splarn::statement();
  splarn::record_call_site(0x0200);
  splarn::ByteString line = splarn::read_console_line("typed? ", 0);
  splarn::statement();
  splarn::record_call_site(0x0300);
  splarn::print_line("typed: " + line);
  splarn::end_program();
}

}  // namespace

int main(int argc, char** argv) { splarn::run_on_host(argc, argv, print_flow); }
