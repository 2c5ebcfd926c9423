#include "host/io.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/keyboard.hpp"
#include "host/redraw.hpp"

namespace splarn::host {

bool write_all(int fd, const void* p, std::size_t n, std::size_t& done, int& error, long long at) noexcept {
  const char* bytes = static_cast<const char*>(p);
  return write_loop(n, done, error, [&](std::size_t d) {
    return at < 0 ? ::write(fd, bytes + d, n - d) : ::pwrite(fd, bytes + d, n - d, off_t(at) + off_t(d));
  });
}

bool write_all(int fd, const void* p, std::size_t n) noexcept {
  std::size_t done;
  int error;
  return write_all(fd, p, n, done, error);
}

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open.
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

namespace {

WaitHooks wait_hooks;
int wait_depth = 0;  // waits under way (a drawing before a wait may wait itself)

struct InWait {
  InWait() { ++wait_depth; }
  ~InWait() { --wait_depth; }
};

// At each step of a wait: true to wait on.  A resize or a resume asked
// for the screen: drawn here (not inside a wait that a drawing made).
bool heard() {
  if (wait_depth == 1) serve_redraw();
  if (wait_hooks.on_step != nullptr) return wait_hooks.on_step();
  const WatcherFlags& w = watcher;
  return !(w.break_request.load() || w.terminate_request.load());
}

}  // namespace

void set_wait_hooks(const WaitHooks& hooks) { wait_hooks = hooks; }

bool wait_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  int r = ::poll(&p, 1, 0);
  if (r > 0 || (r < 0 && errno != EINTR)) return true;
  InWait in_wait;
  if (wait_depth == 1 && wait_hooks.before_wait != nullptr) wait_hooks.before_wait();
  for (;;) {
    if (!heard()) return false;
    r = ::poll(&p, 1, wait_step_ms);
    if (r > 0 || (r < 0 && errno != EINTR)) return true;
  }
}

bool wait_moment(int ms) {
  InWait in_wait;
  if (wait_depth == 1 && wait_hooks.before_wait != nullptr) wait_hooks.before_wait();
  for (int left = ms; left > 0; left -= wait_step_ms) {
    if (!heard()) return false;
    ::poll(nullptr, 0, left < wait_step_ms ? left : wait_step_ms);
  }
  return heard();
}

bool writes_never_wait(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3));
}

bool write_all_waiting(int fd, const void* p, std::size_t n, std::size_t& done, int& error) {
  const char* bytes = static_cast<const char*>(p);
  return write_loop(n, done, error, [&](std::size_t d) -> ssize_t {
    for (;;) {
      // A wait given up stops the loop as a write of nothing would.
      if (!wait_ready(fd, POLLOUT)) return 0;
      // A pipe that polls writable takes this much without blocking.
      const std::size_t step = n - d < PIPE_BUF ? n - d : PIPE_BUF;
      const ssize_t w = ::write(fd, bytes + d, step);
      if (!(w < 0 && errno == EAGAIN)) return w;
    }
  });
}

void FdSink::write(std::string_view bytes) { write_all(fd_, bytes.data(), bytes.size()); }

BufferedFdSink::BufferedFdSink(int fd, MsClock clock)
    : fd_(fd), out_(fd), clock_(clock) {
  last_ms_ = clock_();
}

void BufferedFdSink::write(std::string_view bytes) {
  if (used_ + bytes.size() > capacity) {
    flush();
    if (bytes.size() >= capacity) {
      out_.write(bytes);
      return;
    }
  }
  std::memcpy(buf_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  // The clock is read on every 32nd write only: a line of the running count
  // is several writes.
  if (++writes_ % 32 == 0 && clock_() - last_ms_ >= min_interval_ms) flush();
}

void BufferedFdSink::flush() {
  last_ms_ = clock_();
  // A wait in the hand-over that draws the screen comes back here: the
  // hand-over under way goes on alone.
  if (used_ == 0 || flushing_) return;
  if (waits_ < 0) waits_ = writes_never_wait(fd_) ? 0 : 1;
  if (waits_ == 0) {
    out_.write(std::string_view(buf_, used_));
    used_ = 0;
    return;
  }
  flushing_ = true;
  std::size_t done = 0;
  int error = 0;
  try {
    write_all_waiting(fd_, buf_, used_, done, error);
  } catch (...) {
    // The wait left by a break or the end of the run: what went out is
    // gone from the buffer, the rest stays for the end's own hand-over.
    std::memmove(buf_, buf_ + done, used_ - done);
    used_ -= done;
    flushing_ = false;
    throw;
  }
  // A failed or given-up hand-over drops the rest, as a failed write does.
  used_ = 0;
  flushing_ = false;
}

int FdSource::read_byte() {
  unsigned char b;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 200);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
      if (watcher.request_waiting.load()) return interrupted;
      // A resize or a resume while the pipe brings nothing: drawn now.
      serve_redraw();
      continue;
    }
    ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) return b;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return end;
  }
}

}  // namespace splarn::host
