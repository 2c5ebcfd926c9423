// A test program: the real host around a flow that writes numbered lines
// into OUT.TXT on the current drive without ever reaching a statement, so
// that it never takes the end a signal asks for.  The run can then only end
// through the signal handler's last resort, which must leave OUT.TXT holding
// whole lines, a prefix of what the flow wrote.
//
//   deaf_writer_flow        "writing" on the screen once the file is open
#include <chrono>
#include <string>
#include <thread>

#include "console/console.hpp"
#include "files/channel.hpp"
#include "files/write.hpp"
#include "wiring/wiring.hpp"

namespace {

void deaf_writer_flow() {
  splarn::open_channel("OUT.TXT", 3, splarn::OpenMode::output);
  splarn::print_line("writing");
  splarn::flush_display();
  for (unsigned long i = 1;; ++i) {
    // Lines of several lengths, so that block ends fall anywhere in a line.
    splarn::write_line(3, std::to_string(i) + std::string(i % 700, 'x'));
    if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) { splarn::run_on_host(argc, argv, deaf_writer_flow); }
