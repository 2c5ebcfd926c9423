#include "host/io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/keyboard.hpp"
#include "host/terminal.hpp"

namespace splarn::host {

bool write_all(int fd, const void* p, std::size_t n, std::size_t& done, int& error, long long at) noexcept {
  const char* bytes = static_cast<const char*>(p);
  done = 0;
  error = 0;
  while (done < n) {
    const ssize_t w = at < 0 ? ::write(fd, bytes + done, n - done)
                             : ::pwrite(fd, bytes + done, n - done, off_t(at) + off_t(done));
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

void FdSink::write(std::string_view bytes) { write_all(fd_, bytes.data(), bytes.size()); }

BufferedFdSink::BufferedFdSink(int fd, MsClock clock) : out_(fd), clock_(clock), buf_(new char[capacity]) {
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
  std::memcpy(buf_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  // The clock is read on every 32nd write only: a line of the running count
  // is several writes.
  if (++writes_ % 32 == 0 && clock_() - last_ms_ >= min_interval_ms) flush();
}

void BufferedFdSink::flush() {
  last_ms_ = clock_();
  if (used_ == 0) return;
  out_.write(std::string_view(buf_.get(), used_));
  used_ = 0;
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
