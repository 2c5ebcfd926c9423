// In-memory twins of the host services for unit tests: a virtual clock, a
// scripted keyboard that advances it, string sinks and sources, and the
// process's host services.
#pragma once

#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/clock.hpp"
#include "host/host_services.hpp"
#include "host/io.hpp"
#include "host/keyboard.hpp"
#include "host/host_state.hpp"

namespace splarn::test {

class VirtualClock final : public host::TickSource {
 public:
  std::uint64_t ticks() override { return now; }
  int ms_until(std::uint64_t tick) override {
    if (tick <= now) return 0;
    return int((tick - now) * 1000 / host::ticks_per_second) + 1;
  }
  std::uint64_t now = 1000;
};

// Keys arrive at given ticks of the virtual clock.  wait_event() advances
// the clock to the next arrival or by the time-out, whichever comes first.
// Every key goes through the watcher's rule (watch_key) as on the terminal
// keyboard: keys::ctrl_c, ctrl_s and ctrl_p are taken by the watcher.
class ScriptedKeys final : public host::KeySource {
 public:
  explicit ScriptedKeys(VirtualClock& clock) : clock_(clock) {}

  // A key arriving `at` ticks (absolute; 0 = already there).
  void push(host::Key k, std::uint64_t at = 0) { script_.push_back({at, k}); }
  void push_text(const std::string& s, std::uint64_t at = 0) {
    for (unsigned char c : s) push(host::make_key(0, c), at);
  }
  // A key press that delivers no key (Shift, Ctrl or Alt alone): it counts in
  // presses() and ends a timed pause, and nothing reaches the buffer.
  void push_press(std::uint64_t at = 0) { script_.push_back({at, 0, true}); }

  bool key_available() override { arrive(); return !buffer_.empty(); }
  std::optional<host::Key> take_key() override {
    arrive();
    return buffer_.take();
  }
  void wait_event(std::uint64_t press_mark, int timeout_ms) override {
    ++waits;
    arrive();
    if (!buffer_.empty() || press_count_ != press_mark ||
        host::state.watcher.request_waiting.load())
      return;
    if (script_.empty()) {
      if (timeout_ms < 0) { ended_ = true; return; }
      clock_.now += ticks_in(timeout_ms);
      return;
    }
    std::uint64_t next = script_.front().at;
    std::uint64_t limit = timeout_ms < 0 ? next : clock_.now + ticks_in(timeout_ms);
    clock_.now = std::max(clock_.now, std::min(next, limit));
    arrive();
  }
  std::uint64_t presses() override { arrive(); return press_count_; }
  void flush() override { arrive(); buffer_.clear(); }
  bool ended() override { arrive(); return ended_ || (script_.empty() && buffer_.empty()); }

  int waits = 0;

 private:
  struct Event { std::uint64_t at; host::Key key; bool press_only = false; };
  // The whole ticks a time-out spans (VirtualClock::ms_until rounds up, so
  // waiting ms_until(t) lands exactly on t), at least one so that a caller
  // that waits in a loop always sees time pass.
  static std::uint64_t ticks_in(int timeout_ms) {
    auto t = std::uint64_t(double(timeout_ms) * host::ticks_per_second / 1000);
    return t == 0 ? 1 : t;
  }
  void arrive() {
    while (!script_.empty() && script_.front().at <= clock_.now) {
      Event e = script_.front();
      host::Key k = e.key;
      script_.pop_front();
      ++press_count_;
      if (e.press_only) continue;
      host::WatcherStep step = host::watch_key(k, host::state.watcher.paused.load());
      host::raise_requests(host::state.watcher, step);
      if (step.passed) buffer_.push(*step.passed);
    }
  }
  VirtualClock& clock_;
  std::deque<Event> script_;
  host::KeyBuffer buffer_;
  std::uint64_t press_count_ = 0;
  bool ended_ = false;
};

class StringSink final : public host::ByteSink {
 public:
  void write(std::string_view b) override { data.append(b); }
  std::string data;
};

class StringSource final : public host::ByteSource {
 public:
  explicit StringSource(std::string d) : data(std::move(d)) {}
  int read_byte() override { return pos < data.size() ? (unsigned char)data[pos++] : -1; }
  std::string data;
  std::size_t pos = 0;
};

// What TwinHost's exit throws.
struct Exited {
  int status;
};

// The process's host services for a test (process.services = &twin): the
// host's start and stop do what the test says (by default a start that
// succeeds and sets up nothing), standard input and output are the console
// unless the test says otherwise, a fixed wait and a wait for a time alone
// take no time but call on_sleep (where a test moves its virtual clock,
// counts, or looks at what the program left behind), a wait for a
// descriptor or a keyboard is the host's own (a real pipe, a twin keyboard
// on its clock), and the exit throws Exited.
class TwinHost final : public host::HostServices {
 public:
  std::function<bool()> on_start;
  std::function<void()> on_stop;
  std::function<void(int ms)> on_sleep;
  bool stdin_console = true, stdout_console = true;

  bool start() override { return on_start ? on_start() : true; }
  void stop() override {
    if (on_stop) on_stop();
  }
  bool is_console(int fd) override { return fd == 0 ? stdin_console : fd == 1 ? stdout_console : true; }
  host::WaitEnd wait(const host::WaitFor& w) override {
    if (w.fd >= 0 || w.keys != nullptr) return host::wait(w);
    if (host::request_pending()) return host::WaitEnd::request;
    sleep_ms(w.timeout_ms < 0 ? host::wait_step_ms : w.timeout_ms);
    return host::request_pending() ? host::WaitEnd::request : host::WaitEnd::timed_out;
  }
  void sleep_ms(int ms) override {
    if (on_sleep) on_sleep(ms);
  }
  [[noreturn]] void exit(int status) override { throw Exited{status}; }
};

// Clears the watcher flags between tests.
inline void reset_watcher() { host::state.watcher.clear(); }

}  // namespace splarn::test
