// Byte streams of the host: standard output when it is redirected, standard
// input when it is redirected, the printer; and the three standard
// descriptors themselves, which the program needs open before anything else
// takes a descriptor.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
// nothing), when a step fails.  Async-signal-safe when the step is.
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

// Whether a write to `fd` always takes every byte at once: a regular file
// or the null device.  Anything else (a pipe, a terminal, a port) may take
// nothing for a while.
bool writes_never_wait(int fd);
// write_all for a descriptor that may take nothing for a long time (a pipe,
// a device): writes while poll says it takes more, at most one pipe buffer
// at a time, so it never blocks.  True when every byte went out; otherwise
// `done` bytes went out and `error` is the errno that stopped it: EAGAIN
// when the descriptor takes nothing for now (the caller waits for POLLOUT,
// wait.hpp, and goes on with the rest), 0 when the host wrote nothing and
// said nothing.
bool write_while_ready(int fd, const void* p, std::size_t n, std::size_t& done, int& error);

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
  // The sink holds bytes that its descriptor does not take for now (a full
  // pipe, a named pipe without a reader): its writer waits (wait.hpp) for
  // held_fd() to take more, or a moment when that is -1, and flushes again.
  // Bytes written meanwhile are held behind them.
  bool held() const { return held_; }
  virtual int held_fd() const { return -1; }
  // The wait was given up: what is held is dropped.
  virtual void drop_held() {}

 protected:
  bool held_ = false;
};

class ByteSource {
 public:
  static constexpr int end = -1;
  // Nothing has come yet (a pipe that brings nothing for now): the caller
  // waits for wait_fd() (wait.hpp) and reads again.
  static constexpr int not_ready = -2;
  virtual ~ByteSource() = default;
  // Next byte, `end` at the end of the input, or `not_ready`.
  virtual int read_byte() = 0;
  virtual int wait_fd() const { return -1; }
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
// reader of a pipe sees the output go on), and at flush().  Redirected
// standard output: the running count alone would otherwise be two host
// writes per line.  On a pipe or device that takes nothing for a while the
// hand-over stops and the rest is held (ByteSink::held) until a flush after
// the writer's wait; a hand-over that fails drops what was not taken.
class BufferedFdSink final : public ByteSink {
 public:
  static constexpr std::size_t capacity = 64 * 1024;
  static constexpr std::uint64_t min_interval_ms = 16;
  explicit BufferedFdSink(int fd, MsClock clock = monotonic_ms);
  ~BufferedFdSink() override { flush(); }
  void write(std::string_view bytes) override;
  void flush() override;
  int held_fd() const override { return fd_; }
  void drop_held() override;
  std::size_t pending() const { return used_ + more_.size(); }
 private:
  bool may_wait();
  // Hands on what the descriptor takes now; the rest stays at the front.
  void hand_on();
  void append(std::string_view bytes);
  int fd_;
  int waits_ = -1;          // the descriptor may block (a pipe, a device); -1: not asked yet
  FdSink out_;
  MsClock clock_;
  std::uint64_t last_ms_ = 0;
  std::size_t used_ = 0;
  std::uint32_t writes_ = 0;
  // In the object, not on the heap: the sink of standard output is built
  // before main, where a failed allocation could not even be reported.
  char buf_[capacity];
  // What is written while the sink is held and no longer fits in buf_: it
  // follows buf_'s bytes.  Empty unless held.
  std::string more_;
};

// Reads a byte when one is there; on a pipe that brings nothing for now,
// not_ready, so that the reader waits with the watcher heard and the screen
// drawn.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  int read_byte() override;
  int wait_fd() const override { return fd_; }
 private:
  int fd_;
};

}  // namespace splarn::host
