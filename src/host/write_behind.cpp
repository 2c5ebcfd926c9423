// Write-behind: one gather buffer, the blocks in it and their tags, kept in
// the host state (host::state.gather, its invariant written there).
//
// The last-resort end from a signal handler (write_unsaved_now) may
// interrupt the gathering thread anywhere: a block is copied in before
// `used` counts it, and the handle is cleared before anything else when
// the gathered bytes have gone out, so data[0, used) at base is always what
// the file must hold.
#include "host/write_behind.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/dos_file.hpp"
#include "host/host_state.hpp"
#include "host/io.hpp"

namespace splarn::host {

namespace {

GatherState& g = state.gather;

long this_thread() { return long(::syscall(SYS_gettid)); }

void forget() {
  g.handle.store(-1);
  g.used.store(0);
  g.blocks = 0;
}

// Writes the gathered blocks; on a failure, names the block that holds the
// first byte not written.
bool write_out(GatherFailure& f) {
  const int handle = g.handle.load();
  std::size_t done;
  int error;
  const bool ok = write_all(handle, g.data.get(), g.used.load(), done, error);
  if (!ok) {
    std::size_t i = 0;
    while (i + 1 < g.blocks && g.ends[i] <= done) ++i;
    const std::size_t start = i == 0 ? 0 : g.ends[i - 1];
    f.handle = handle;
    f.tag = g.tags[i];
    // A block refused at its first byte failed as a plain write of it
    // would have; anything else is a write that came up short.
    f.short_write = !(done == start && error != 0);
    f.error = f.short_write ? DosError::none : dos_error_from_errno(error);
  }
  forget();
  return ok;
}

// Starts gathering for `handle` at its current position.
void start_gather(int handle) {
  g.used.store(0);
  g.blocks = 0;
  const off_t here = ::lseek(handle, 0, SEEK_CUR);  // a regular file: always known
  g.base.store(here < 0 ? 0 : std::int64_t(here));
  g.handle.store(handle);
}

}  // namespace

void enable_write_behind(bool on) {
  if (on && !g.data) {
    g.data.reset(new char[gather_capacity]);
    g.gathered.store(g.data.get());
  }
  g.gathering_thread.store(this_thread());
  g.enabled = on;
}

bool write_behind_enabled() { return g.enabled; }

bool gather_block(int handle, const void* buf, std::size_t n, std::uint16_t tag, GatherFailure& f) {
  if (gathered_handle() >= 0 && gathered_handle() != handle && !settle_gathered(f)) return false;
  if (gathered_handle() < 0) {
    struct stat st;
    const bool regular = ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
    if (!g.enabled || n > gather_capacity || !regular) {
      // Not a regular file: written at once.  (The channel code writes a
      // pipe's or a device's blocks itself, waiting while they take nothing.)
      std::size_t done;
      int error;
      if (write_all(handle, buf, n, done, error)) return true;
      f.handle = handle;
      f.tag = tag;
      f.short_write = !(done == 0 && error != 0);
      f.error = f.short_write ? DosError::none : dos_error_from_errno(error);
      return false;
    }
    g.dev = st.st_dev;
    g.ino = st.st_ino;
    start_gather(handle);
  }
  if (g.used.load(std::memory_order_relaxed) + n > gather_capacity && !settle_gathered(f)) return false;
  if (gathered_handle() < 0) start_gather(handle);  // settled just now: start again
  const std::size_t at = g.used.load(std::memory_order_relaxed);
  std::memcpy(g.data.get() + at, buf, n);
  // Counted only once it is copied in: the last resort writes whole blocks.
  g.used.store(at + n);
  g.ends[g.blocks] = std::uint32_t(at + n);
  g.tags[g.blocks] = tag;
  ++g.blocks;
  if (g.blocks == GatherState::max_blocks || at + 2 * n > gather_capacity) return settle_gathered(f);
  return true;
}

bool settle_gathered(GatherFailure& f) {
  if (gathered_handle() < 0) return true;
  return write_out(f);
}

bool gathers_same_file(int handle) {
  if (gathered_handle() < 0) return false;
  if (handle == gathered_handle()) return true;
  struct stat st;
  return ::fstat(handle, &st) == 0 && st.st_dev == g.dev && st.st_ino == g.ino;
}

namespace {

// Writes n bytes at `at` of a regular file, or on anything else only as
// far as it takes them without waiting (a full pipe would hold the last
// resort forever).  Async-signal-safe.
// The file's position is put back afterwards.
void write_now(int handle, const void* p, std::size_t n, std::uint64_t at, bool regular) {
  if (n == 0) return;
  if (!regular) {
    pollfd pfd{handle, POLLOUT, 0};
    if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLOUT) != 0) write_all(handle, p, n);
    return;
  }
  const off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0 || ::lseek(handle, off_t(at), SEEK_SET) < 0) return;
  write_all(handle, p, n);
  ::lseek(handle, here, SEEK_SET);
}

}  // namespace

void keep_unsaved(UnsavedLines& u) {
  g.gathering_thread.store(this_thread());
  for (auto& slot : g.unsaved) {
    UnsavedLines* empty = nullptr;
    if (slot.compare_exchange_strong(empty, &u)) return;
  }
}

void forget_unsaved(UnsavedLines& u) {
  for (auto& slot : g.unsaved) {
    UnsavedLines* mine = &u;
    if (slot.compare_exchange_strong(mine, nullptr)) return;
  }
}

void write_unsaved_now() {
  if (this_thread() != g.gathering_thread.load()) return;
  // The gathered blocks first: each channel's buffer continues after them.
  const int handle = g.handle.load();
  if (handle >= 0) write_now(handle, g.gathered.load(), g.used.load(), std::uint64_t(g.base.load()), true);
  for (auto& slot : g.unsaved) {
    const UnsavedLines* u = slot.load();
    if (u == nullptr) continue;
    const std::uint64_t from = u->base.load(std::memory_order_acquire);
    const std::uint64_t to = u->line_end.load(std::memory_order_acquire);
    const int fd = u->handle.load();
    const bool regular = u->regular_file.load();
    if (to > from) write_now(fd, u->buffer.load(), std::size_t(to - from), from, regular);
    // Whatever went out past the last whole line (part of a block, or the
    // old contents of a file not yet cut) is cut off.
    if (regular) (void)::ftruncate(fd, off_t(to));
  }
}

}  // namespace splarn::host
