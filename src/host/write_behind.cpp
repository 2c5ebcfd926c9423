// Write-behind: one gather buffer, the blocks in it and their tags.
//
// State: gather_handle is -1 (nothing gathered, used == 0, blocks == 0) or
// the handle of a regular file whose blocks 0..blocks-1 fill data[0, used):
// block i ends at ends[i] and carries tags[i].  The file's position is at
// the start of data (base): nothing after it has been written.
//
// The last-resort end from a signal handler (write_unsaved_now) may
// interrupt the gathering thread anywhere: a block is copied in before
// `used` counts it, and gather_handle is cleared before anything else when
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
#include "host/io.hpp"

namespace splarn::host {

namespace detail {
std::atomic<int> gather_handle{-1};
}

namespace {

constexpr std::size_t max_blocks = gather_capacity / 512;

bool enabled = false;
std::unique_ptr<char[]> data;
// What the last resort reads (write_unsaved_now): atomics, stored in the
// order that keeps data[0, used) at base what the file must hold.
std::atomic<char*> gathered{nullptr};  // data.get()
std::atomic<std::size_t> used{0};
std::atomic<std::int64_t> base{0};
std::atomic<long> gathering_thread{0};
std::size_t blocks = 0;
std::uint32_t ends[max_blocks];
std::uint16_t tags[max_blocks];
dev_t gather_dev = 0;
ino_t gather_ino = 0;

long this_thread() { return long(::syscall(SYS_gettid)); }

void forget() {
  detail::gather_handle.store(-1);
  used.store(0);
  blocks = 0;
}

// Writes the gathered blocks; on a failure, names the block that holds the
// first byte not written.
bool write_out(GatherFailure& f) {
  const int handle = detail::gather_handle.load();
  std::size_t done;
  int error;
  const bool ok = write_all(handle, data.get(), used.load(), done, error);
  if (!ok) {
    std::size_t i = 0;
    while (i + 1 < blocks && ends[i] <= done) ++i;
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    f.handle = handle;
    f.tag = tags[i];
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
  used.store(0);
  blocks = 0;
  const off_t here = ::lseek(handle, 0, SEEK_CUR);  // a regular file: always known
  base.store(here < 0 ? 0 : std::int64_t(here));
  detail::gather_handle.store(handle);
}

}  // namespace

void enable_write_behind(bool on) {
  if (on && !data) {
    data.reset(new char[gather_capacity]);
    gathered.store(data.get());
  }
  gathering_thread.store(this_thread());
  enabled = on;
}

bool write_behind_enabled() { return enabled; }

bool gather_block(int handle, const void* buf, std::size_t n, std::uint16_t tag, GatherFailure& f) {
  if (gathered_handle() >= 0 && gathered_handle() != handle && !settle_gathered(f)) return false;
  if (gathered_handle() < 0) {
    struct stat st;
    const bool regular = ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
    if (!enabled || n > gather_capacity || !regular) {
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
    gather_dev = st.st_dev;
    gather_ino = st.st_ino;
    start_gather(handle);
  }
  if (used.load(std::memory_order_relaxed) + n > gather_capacity && !settle_gathered(f)) return false;
  if (gathered_handle() < 0) start_gather(handle);  // settled just now: start again
  const std::size_t at = used.load(std::memory_order_relaxed);
  std::memcpy(data.get() + at, buf, n);
  // Counted only once it is copied in: the last resort writes whole blocks.
  used.store(at + n);
  ends[blocks] = std::uint32_t(at + n);
  tags[blocks] = tag;
  ++blocks;
  if (blocks == max_blocks || at + 2 * n > gather_capacity) return settle_gathered(f);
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
  return ::fstat(handle, &st) == 0 && st.st_dev == gather_dev && st.st_ino == gather_ino;
}

namespace {

// The channels' unsaved lines, by slot; a slot is null or a kept record.
constexpr std::size_t unsaved_slots = 256;
std::atomic<UnsavedLines*> unsaved[unsaved_slots];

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
  gathering_thread.store(this_thread());
  for (auto& slot : unsaved) {
    UnsavedLines* empty = nullptr;
    if (slot.compare_exchange_strong(empty, &u)) return;
  }
}

void forget_unsaved(UnsavedLines& u) {
  for (auto& slot : unsaved) {
    UnsavedLines* mine = &u;
    if (slot.compare_exchange_strong(mine, nullptr)) return;
  }
}

void write_unsaved_now() {
  if (this_thread() != gathering_thread.load()) return;
  // The gathered blocks first: each channel's buffer continues after them.
  const int handle = detail::gather_handle.load();
  if (handle >= 0) write_now(handle, gathered.load(), used.load(), std::uint64_t(base.load()), true);
  for (auto& slot : unsaved) {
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
