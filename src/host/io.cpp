#include "host/io.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>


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

bool writes_never_wait(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3));
}

bool write_while_ready(int fd, const void* p, std::size_t n, std::size_t& done, int& error) {
  const char* bytes = static_cast<const char*>(p);
  return write_loop(n, done, error, [&](std::size_t d) -> ssize_t {
    pollfd ready{fd, POLLOUT, 0};
    const int r = ::poll(&ready, 1, 0);
    if (r == 0) {
      errno = EAGAIN;  // takes nothing for now
      return -1;
    }
    if (r < 0) return -1;  // an interrupted poll is tried again by the loop
    // A pipe that polls writable takes this much without blocking; a
    // hang-up or an error is found out by the write.
    const std::size_t step = n - d < PIPE_BUF ? n - d : PIPE_BUF;
    return ::write(fd, bytes + d, step);
  });
}

void FdSink::write(std::string_view bytes) { write_all(fd_, bytes.data(), bytes.size()); }

BufferedFdSink::BufferedFdSink(int fd, MsClock clock) : fd_(fd), out_(fd), clock_(clock) {
  last_ms_ = clock_();
}

bool BufferedFdSink::may_wait() {
  if (waits_ < 0) waits_ = writes_never_wait(fd_) ? 0 : 1;
  return waits_ == 1;
}

void BufferedFdSink::append(std::string_view bytes) {
  if (more_.empty() && used_ + bytes.size() <= capacity) {
    std::memcpy(buf_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  // Held behind a descriptor that takes nothing for now: kept until the
  // writer's wait lets the buffer drain.
  const std::size_t fits = more_.empty() ? capacity - used_ : 0;
  std::memcpy(buf_ + used_, bytes.data(), fits);
  used_ += fits;
  more_.append(bytes.substr(fits));
}

void BufferedFdSink::write(std::string_view bytes) {
  if (held_) {
    append(bytes);
    return;
  }
  if (used_ + bytes.size() > capacity) {
    flush();
    if (!held_ && bytes.size() >= capacity && !may_wait()) {
      out_.write(bytes);
      return;
    }
  }
  append(bytes);
  if (used_ >= capacity) {
    // A write as large as the buffer (on a pipe): out at once, as far as
    // the pipe takes it.
    flush();
    return;
  }
  // The clock is read on every 32nd write only: a line of the running count
  // is several writes.
  if (++writes_ % 32 == 0 && clock_() - last_ms_ >= min_interval_ms) flush();
}

void BufferedFdSink::flush() {
  last_ms_ = clock_();
  if (used_ == 0) {
    held_ = false;
    return;
  }
  hand_on();
}

void BufferedFdSink::hand_on() {
  for (;;) {
    if (!may_wait()) {
      out_.write(std::string_view(buf_, used_));
    } else {
      std::size_t done = 0;
      int error = 0;
      if (!write_while_ready(fd_, buf_, used_, done, error) && error == EAGAIN) {
        std::memmove(buf_, buf_ + done, used_ - done);
        used_ -= done;
        held_ = true;
        // What was held beyond the buffer moves in behind what is left.
        const std::size_t take = std::min(capacity - used_, more_.size());
        std::memcpy(buf_ + used_, more_.data(), take);
        used_ += take;
        more_.erase(0, take);
        return;
      }
      // All out, or a failed hand-over, which drops the rest as a failed
      // write does.
      if (error != 0) more_.clear();
    }
    used_ = 0;
    if (more_.empty()) break;
    const std::size_t take = std::min(capacity, more_.size());
    std::memcpy(buf_, more_.data(), take);
    used_ = take;
    more_.erase(0, take);
  }
  held_ = false;
  std::string().swap(more_);
}

void BufferedFdSink::drop_held() {
  used_ = 0;
  std::string().swap(more_);
  held_ = false;
}

int FdSource::read_byte() {
  unsigned char b;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready == 0) return not_ready;
    if (ready < 0 && errno == EINTR) continue;
    ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return not_ready;
    return end;
  }
}

}  // namespace splarn::host
