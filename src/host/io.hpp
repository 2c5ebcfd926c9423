// Byte streams of the host: standard output when it is redirected, standard
// input when it is redirected, the printer; and the three standard
// descriptors themselves, which the program needs open before anything else
// takes a descriptor.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/clock.hpp"

namespace splarn::host {

// Writes n bytes to a host file descriptor in as many host writes as it
// takes: a partial write is carried on, an interrupted one is retried.  True
// when every byte went out; otherwise `done` bytes went out and `error` is
// the errno of the write that stopped (0: the host wrote nothing and said
// nothing), and errno is still what that write left.  With `at` >= 0 the
// bytes go to that offset of the file (its position does not move).
// Async-signal-safe: the last-resort ends of signal handlers use it.
bool write_all(int fd, const void* p, std::size_t n, std::size_t& done, int& error,
               long long at = -1) noexcept;

// The loop of every write that must see n bytes out: `step(done)` makes one
// host write of what is left and returns what it returned; a partial write
// is carried on, an interrupted one (EINTR) retried.  False, with `error`
// the errno of the step that stopped (0: it wrote nothing and said
// nothing), when a step fails.  Async-signal-safe when the step is; a step
// may leave by an exception (a wait that hears a break).
template <class Step>
bool write_loop(std::size_t n, std::size_t& done, int& error, Step step) {
  done = 0;
  error = 0;
  while (done < n) {
    const long w = long(step(done));
    if (w > 0) {
      done += std::size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    error = w < 0 ? errno : 0;
    return false;
  }
  return true;
}
// The same where a failure is ignored: whatever did not go out is lost.
bool write_all(int fd, const void* p, std::size_t n) noexcept;

// Waits that could last for good (a named pipe without a writer or a
// reader, a device that brings nothing, a full pipe on standard output) are
// made in poll, a step at a time, so that the keyboard watcher's requests
// are heard while they last: Ctrl+C breaks them, Ctrl+S holds, the end of
// the run ends them.  Before the first step the screen is drawn in full;
// a resize or a resume during the wait draws it again (serve_redraw).
struct WaitHooks {
  // Draws the screen in full; called once when a wait has to wait (not
  // inside another wait).
  void (*before_wait)() = nullptr;
  // At every step (every wait_step_ms): takes the watcher's requests (it
  // may leave by an exception, a break or the end of the run) and says
  // whether to wait on; false gives the wait up.  Without this hook a break
  // or the end of the run gives the wait up and other requests are left
  // waiting.
  bool (*on_step)() = nullptr;
};
void set_wait_hooks(const WaitHooks& hooks);

constexpr int wait_step_ms = 50;

// Until `fd` is ready for `events` (POLLIN, POLLOUT; a hang-up or an error
// counts as ready: the transfer finds out which): true; false when the
// wait was given up.
bool wait_ready(int fd, short events);
// A pause of `ms` with the watcher heard, for an open that is tried again;
// false when it was given up.
bool wait_moment(int ms);
// Whether a write to `fd` always takes every byte at once: a regular file
// or the null device.  Anything else (a pipe, a terminal, a port) may take
// nothing for a while.
bool writes_never_wait(int fd);
// write_all for a descriptor that may take nothing for a long time (a pipe,
// a device): each write waits in wait_ready first and is at most one pipe
// buffer long, so it never blocks.  A wait given up leaves `done` short with
// `error` 0.
bool write_all_waiting(int fd, const void* p, std::size_t n, std::size_t& done, int& error);

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null (0
// for reading, 1 and 2 for writing), lowest first, so that no pipe or file
// the program opens later lands on a standard descriptor: closed input then
// reads as empty redirected input and closed output as redirected output.
// Called first thing in the process.
void open_closed_standard_descriptors();

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Failures are ignored: the bytes are lost and output goes on.
  virtual void write(std::string_view bytes) = 0;
  // Hands on whatever the sink still holds (a buffering sink); called before
  // every wait of the program and at its end.
  virtual void flush() {}
};

class ByteSource {
 public:
  static constexpr int end = -1;
  // A request of the keyboard watcher or of the host (break, pause, printer
  // echo, the end of the run) came while the read waited; the caller takes
  // it (check_break) and reads again.
  static constexpr int interrupted = -2;
  virtual ~ByteSource() = default;
  // Next byte, `end` at the end of the input, or `interrupted`.
  virtual int read_byte() = 0;
};

// A sink or source on a host file descriptor.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
 private:
  int fd_;
};

// A sink on a host file descriptor that gathers small writes: the bytes are
// handed to the host when the buffer is full, when a write comes at least
// min_interval_ms after the last hand-over (looked at every 32nd write; so a
// reader of a pipe sees the output go on), and at flush().  Redirected standard output: the running
// count alone would otherwise be two host writes per line.
class BufferedFdSink final : public ByteSink {
 public:
  static constexpr std::size_t capacity = 64 * 1024;
  static constexpr std::uint64_t min_interval_ms = 16;
  explicit BufferedFdSink(int fd, MsClock clock = monotonic_ms);
  // Handed on when the buffer is full, every min_interval_ms and at
  // flush(); on a pipe or device that takes nothing for a while the hand-over
  // waits with the watcher heard (wait_ready), and a wait given up drops
  // what was not taken.
  ~BufferedFdSink() override { flush(); }
  void write(std::string_view bytes) override;
  void flush() override;
  std::size_t pending() const { return used_; }
 private:
  int fd_;
  int waits_ = -1;          // the descriptor may block (a pipe, a device); -1: not asked yet
  bool flushing_ = false;   // a flush is under way (a wait inside it may draw)
  FdSink out_;
  MsClock clock_;
  std::uint64_t last_ms_ = 0;
  std::size_t used_ = 0;
  std::uint32_t writes_ = 0;
  // In the object, not on the heap: the sink of standard output is built
  // before main, where a failed allocation could not even be reported.
  char buf_[capacity];
};

// Waits for a byte in poll(), looking at the watcher's requests every
// 200 ms, so that a pipe that brings nothing does not keep Ctrl+C, Ctrl+S or
// the end of the run from taking effect, nor a resize from being drawn.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  int read_byte() override;
 private:
  int fd_;
};

}  // namespace splarn::host
