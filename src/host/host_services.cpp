// The bare host's services.
#include "host/host_services.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace splarn::host {

namespace {

class BareHost final : public HostServices {
 public:
  bool start() override { return true; }
  void stop() override {}
  // A closed descriptor gives 0 too, so it is not the console.
  bool is_console(int fd) override { return ::isatty(fd) == 1; }
  WaitEnd wait(const WaitFor& w) override { return host::wait(w); }
  void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Static destructors and atexit handlers run, but not the destructors of the callers' locals.
  [[noreturn]] void exit(int status) override { std::exit(status); }
};

}  // namespace

HostServices& bare_host() {
  // Built at the first call, even one before main.
  static BareHost bare;
  return bare;
}

}  // namespace splarn::host
