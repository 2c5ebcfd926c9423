// DOS-style file services on host file descriptors.
//
// Every call hands back its DOS-style outcome instead of raising: the
// channel code decides which run-time error an outcome means in its place.
#include "host/dos_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host_state.hpp"
#include "host/io.hpp"
#include "host/write_behind.hpp"

namespace splarn::host {

namespace {
std::atomic<int>& last_errno = state.last_errno;
}  // namespace

int last_host_errno() { return last_errno.load(std::memory_order_relaxed); }
void clear_last_host_errno() { last_errno.store(0, std::memory_order_relaxed); }

DosError dos_error_from_errno(int e) {
  if (e != 0) last_errno.store(e, std::memory_order_relaxed);
  switch (e) {
    case 0: return DosError::none;
    case ENOENT: return DosError::file_not_found;
    case ENOTDIR: return DosError::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return DosError::access_denied;
    case EMFILE:
    case ENFILE: return DosError::too_many_files;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return DosError::disk_full;
    default: return DosError::io_error;
  }
}

int file_open(const std::string& host_path, bool write, DosError& err) {
  const int fd = open_path(host_path, (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY, err);
  if (fd < 0) return -1;
  // A directory opens read-only on Linux; on DOS it is an access denial.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    err = dos_error_from_errno(EISDIR);
    return -1;
  }
  err = DosError::none;
  return fd;
}

int open_path(const std::string& host_path, int flags, DosError& err) {
  // Opened without waiting: a named pipe without a reader (or writer) or a
  // device without carrier would hold the open for good.  The descriptor
  // goes back to blocking mode for the transfers.
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  int fd;
  for (;;) {
    fd = ::open(host_path.c_str(), flags | O_NONBLOCK, 0666);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    struct stat st;
    if (errno == ENXIO && !reading && ::stat(host_path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      // No reader yet: the caller tries again in a moment.
      err = DosError::not_ready;
      return -1;
    }
    err = dos_error_from_errno(errno);
    return -1;
  }
  // A named pipe opened for reading stays non-blocking while its caller
  // waits for a writer (file_set_blocking afterwards): a writer that looks
  // can tell that wait from a reader that holds the pipe.
  struct stat st;
  if (!(reading && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))) file_set_blocking(fd);
  err = DosError::none;
  return fd;
}

void file_set_blocking(int handle) {
  const int fl = ::fcntl(handle, F_GETFL);
  if (fl >= 0 && (fl & O_NONBLOCK) != 0) ::fcntl(handle, F_SETFL, fl & ~O_NONBLOCK);
}

bool file_is_fifo(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 && S_ISFIFO(st.st_mode);
}

int file_create(const std::string& host_path, DosError& err) {
  // No O_TRUNC: the file was missing when the name was resolved, and one
  // that another run created since and is writing must not be cut under it
  // (its writes would go on at their offset past the cut: a file of NULs).
  return open_path(host_path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, err);
}

long file_read(int handle, void* buf, std::size_t n, DosError& err) {
  for (;;) {
    ssize_t got = ::read(handle, buf, n);
    if (got >= 0) {
      err = DosError::none;
      return long(got);
    }
    if (errno == EINTR) continue;
    // EISDIR and the like: the file cannot be read.
    err = dos_error_from_errno(errno);
    return -1;
  }
}

long file_write(int handle, const void* buf, std::size_t n, DosError& err) {
  err = DosError::none;
  if (n == 0) {
    // Cut the file off at the current position.  Only a regular file has a
    // length to cut; on anything else a zero-byte write does nothing.
    struct stat st;
    if (::fstat(handle, &st) != 0) {
      err = dos_error_from_errno(errno);
      return -1;
    }
    if (!S_ISREG(st.st_mode)) return 0;
    off_t here = ::lseek(handle, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(handle, here) != 0) {
      err = dos_error_from_errno(errno);
      return -1;
    }
    return 0;
  }
  // One host write in the normal case; a partial write (a pipe, a signal) is
  // carried on, and an error after some bytes were written is a short write.
  // A pipe or device that takes nothing for now: what it took, not_ready.
  std::size_t done;
  int error;
  const bool may_wait = !writes_never_wait(handle);
  const bool all = may_wait ? write_while_ready(handle, buf, n, done, error) : write_all(handle, buf, n, done, error);
  if (!all && may_wait && error == EAGAIN) {
    err = DosError::not_ready;
    return long(done);
  }
  if (!all && done == 0 && error != 0) {
    err = dos_error_from_errno(error);
    return -1;
  }
  return long(done);
}

long file_write_pair(int handle, const void* head, std::size_t head_n, const void* rest, std::size_t rest_n,
                     DosError& err) {
  err = DosError::none;
  std::size_t done;
  int error;
  const bool all = write_loop(head_n + rest_n, done, error, [&](std::size_t d) {
    iovec v[2];
    int count = 0;
    if (d < head_n) v[count++] = {const_cast<char*>(static_cast<const char*>(head)) + d, head_n - d};
    const std::size_t from_rest = d < head_n ? 0 : d - head_n;
    v[count++] = {const_cast<char*>(static_cast<const char*>(rest)) + from_rest, rest_n - from_rest};
    return ::writev(handle, v, count);
  });
  if (!all && error != 0) err = dos_error_from_errno(error);
  return done == 0 && error != 0 ? -1 : long(done);
}

DosError file_close(int handle) {
  // The channel code writes out what was gathered before it closes a file;
  // only a channel dropped after a failure of its own gets here with blocks
  // still gathered, and those were accepted as written.
  if (gathered_handle() == handle) {
    GatherFailure f;
    settle_gathered(f);
  }
  if (::close(handle) == 0 || errno == EINTR) return DosError::none;
  return dos_error_from_errno(errno);
}

DosError file_lock(int handle, bool exclusive) {
  for (;;) {
    if (::flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return DosError::none;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      last_errno.store(EWOULDBLOCK, std::memory_order_relaxed);
      return DosError::sharing_violation;
    }
    // ENOLCK, EOPNOTSUPP and the like: no locks to be had on this file.
    return DosError::none;
  }
}

long lock_holder(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return 0;
  // /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the
  // device as major:minor in hex; "->" lines are waiters.
  std::FILE* f = std::fopen("/proc/locks", "re");
  if (f == nullptr) return 0;
  long found = 0;
  char line[256];
  while (found == 0 && std::fgets(line, sizeof line, f) != nullptr) {
    char kind[16], mode[16], access[16];
    long pid = 0;
    unsigned major_id = 0, minor_id = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &major_id, &minor_id,
                    &inode) != 7)
      continue;
    if (major_id == major(st.st_dev) && minor_id == minor(st.st_dev) && inode == st.st_ino && pid != ::getpid())
      found = pid;
  }
  std::fclose(f);
  return found;
}

bool file_is_char_device(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}

bool file_is_regular(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

DosError file_set_raw(int handle) {
  if (!::isatty(handle)) return DosError::none;
  termios t;
  if (::tcgetattr(handle, &t) != 0) return DosError::io_error;
  ::cfmakeraw(&t);
  if (::tcsetattr(handle, TCSANOW, &t) != 0) return DosError::io_error;
  return DosError::none;
}

bool same_host_file(int handle, const std::string& host_path) {
  struct stat a, b;
  if (::fstat(handle, &a) != 0 || ::stat(host_path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<FileId> file_id(int handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> file_id(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool is_program_terminal(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const auto same_terminal = [&](int fd) {
    struct stat t;
    return ::isatty(fd) && ::fstat(fd, &t) == 0 && S_ISCHR(t.st_mode) && t.st_rdev == st.st_rdev;
  };
  for (int fd = 0; fd <= 2; ++fd)
    if (same_terminal(fd)) return true;
  // The controlling terminal: /dev/tty itself (a device of its own number
  // that stands for it) or its real device, when the process has one.
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (tty < 0) return false;
  struct stat generic;
  const bool is_tty = (::stat("/dev/tty", &generic) == 0 && generic.st_rdev == st.st_rdev) || same_terminal(tty);
  ::close(tty);
  return is_tty;
}

PathKind path_kind(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
  if (errno == ELOOP) return PathKind::loop;
  if (::lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return PathKind::broken_link;
  return PathKind::missing;
}

bool is_regular_file(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<unsigned long long> free_bytes(const std::string& host_path) {
  struct statvfs fs;
  if (::statvfs(host_path.c_str(), &fs) != 0) {
    const std::size_t slash = host_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
    if (::statvfs(dir.c_str(), &fs) != 0) return std::nullopt;
  }
  return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
}

std::string host_error_text(int e) { return std::strerror(e); }

}  // namespace splarn::host
