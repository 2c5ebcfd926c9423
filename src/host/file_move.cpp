// Kernel-side moves between files.
//
// The pipe is the program's own, made at the first move and kept (a move
// that fails part way drops it, with whatever it still held).  Each step
// splices at most what the pipe holds from the source into it and then
// all of it on into the target; the source is read at an offset, so its
// handle's position stays.
#include "host/file_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/dos_file.hpp"
#include "host/host_state.hpp"
#include "host/io.hpp"

namespace splarn::host {

namespace {

constexpr int pipe_bytes = 1 << 20;

// The pipe, in the host state.
int (&move_pipe)[2] = state.move.fds;
std::size_t& pipe_room = state.move.room;

bool have_pipe() {
  if (move_pipe[0] >= 0) return true;
  if (::pipe2(move_pipe, O_CLOEXEC) != 0) {
    move_pipe[0] = move_pipe[1] = -1;
    return false;
  }
  const int got = ::fcntl(move_pipe[1], F_SETPIPE_SZ, pipe_bytes);
  pipe_room = got > 0 ? std::size_t(got) : std::size_t(65536);
  return true;
}

void drop_pipe() {
  ::close(move_pipe[0]);
  ::close(move_pipe[1]);
  move_pipe[0] = move_pipe[1] = -1;
}

// Read and write, for files the kernel will not splice.
long copy_by_reading(int from, std::uint64_t offset, int to, std::size_t n, void* scratch, std::size_t scratch_n,
                     DosError& err, std::size_t done) {
  while (done < n) {
    const long got = file_read_at(from, scratch, std::min(scratch_n, n - done), offset + done, err);
    if (got <= 0) break;
    std::size_t wrote;
    int error;
    if (!write_all(to, scratch, std::size_t(got), wrote, error)) {
      done += wrote;
      err = dos_error_from_errno(error);
      break;
    }
    done += wrote;
  }
  return done == 0 && err != DosError::none ? -1 : long(done);
}

}  // namespace

std::optional<FileIdentity> file_identity(int handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                      std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                      std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

bool file_seek(int handle, std::uint64_t offset) { return ::lseek(handle, off_t(offset), SEEK_SET) >= 0; }

long file_read_at(int handle, void* buf, std::size_t n, std::uint64_t offset, DosError& err) {
  err = DosError::none;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(handle, static_cast<char*>(buf) + done, n - done, off_t(offset + done));
    if (got > 0) {
      done += std::size_t(got);
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    err = dos_error_from_errno(errno);
    return done == 0 ? -1 : long(done);
  }
  return long(done);
}

long file_move(int from, std::uint64_t offset, int to, std::size_t n, void* scratch, std::size_t scratch_n,
               DosError& err) {
  err = DosError::none;
  if (!have_pipe()) return copy_by_reading(from, offset, to, n, scratch, scratch_n, err, 0);
  std::size_t done = 0;
  while (done < n) {
    loff_t at = loff_t(offset + done);
    const ssize_t in = ::splice(from, &at, move_pipe[1], nullptr, std::min(pipe_room, n - done), SPLICE_F_MOVE);
    if (in < 0) {
      if (errno == EINTR) continue;
      // Nothing is in the pipe: the rest goes by reading where the kernel
      // will not splice this source.
      if (errno == EINVAL || errno == ENOSYS) return copy_by_reading(from, offset, to, n, scratch, scratch_n, err, done);
      err = dos_error_from_errno(errno);
      break;
    }
    if (in == 0) break;  // the source is shorter than it was
    std::size_t left = std::size_t(in);
    while (left > 0) {
      const ssize_t out = ::splice(move_pipe[0], nullptr, to, nullptr, left, SPLICE_F_MOVE);
      if (out > 0) {
        left -= std::size_t(out);
        done += std::size_t(out);
        continue;
      }
      if (out < 0 && errno == EINTR) continue;
      if (out < 0 && (errno == EINVAL || errno == ENOSYS) && done == 0) {
        // A target the kernel will not splice into: what the pipe holds is
        // dropped with it and everything goes by reading.
        drop_pipe();
        return copy_by_reading(from, offset, to, n, scratch, scratch_n, err, 0);
      }
      if (out < 0) err = dos_error_from_errno(errno);
      drop_pipe();
      return done == 0 && err != DosError::none ? -1 : long(done);
    }
  }
  return done == 0 && err != DosError::none ? -1 : long(done);
}

}  // namespace splarn::host
