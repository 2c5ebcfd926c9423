// Write-behind for the disk channels: the whole 512-byte blocks that a
// channel writes one after the other to a regular file are gathered and
// handed to the host in one large write.
//
// Model: at most one file gathers at a time (the program writes one file
// at a time); a block for another file writes out what is gathered first.
// Every block keeps the tag its writer gave it (the call site under way
// when it was written), so that when the large write fails the failure is
// put on the block that holds the first byte not written: every earlier
// block is in the file, as if each block had been written on its own.
//
// The channel code decides when gathered bytes must be out (before a wait,
// an open, a close, a truncation, a read of the same file, any output and
// every end) and calls settle_gathered there.  Off until enable_write_behind
// (the program turns it on; the channel code writes each block itself
// while it is off).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/drives.hpp"
#include "host/host_state.hpp"

namespace splarn::host {

// A gathered write that failed: the file, the tag of the failing block,
// and how it failed.  `error` none with `short_write`: the host wrote fewer
// bytes than asked (the disk filled), part of the block may be in the file.
// `short_write` false: the host refused the failing block's first byte
// with `error`, nothing of that block is in the file.
struct GatherFailure {
  int handle = -1;
  std::uint16_t tag = 0;
  DosError error = DosError::none;
  bool short_write = false;
};

// What the last-resort end reads from a signal handler is lock-free atomic
// (the gathered blocks' record, checked in host_state.hpp; an output
// channel's UnsavedLines, below): only such objects are defined to read in
// a handler.
static_assert(std::atomic<const std::uint8_t*>::is_always_lock_free &&
              std::atomic<std::uint64_t>::is_always_lock_free);

void enable_write_behind(bool on);
bool write_behind_enabled();

// Whether anything is gathered: one load, for the checks before every output.
inline bool gather_pending() { return state.gather.handle.load(std::memory_order_relaxed) >= 0; }
// The handle whose blocks are gathered, or -1.
inline int gathered_handle() { return state.gather.handle.load(std::memory_order_relaxed); }

// Takes one whole block of `handle` (a regular file opened for writing).
// False with `f` when a write that this call made failed: the failure may
// belong to a block gathered earlier, or to another handle's blocks.
bool gather_block(int handle, const void* buf, std::size_t n, std::uint16_t tag, GatherFailure& f);

// Writes out what is gathered.  False with `f` when that write failed; the
// gathered bytes are gone either way.
bool settle_gathered(GatherFailure& f);

// Whether `handle` reaches the file whose blocks are gathered (same device
// and inode): a read of it must see them first.
bool gathers_same_file(int handle);

// What an output channel holds that its file has not been given yet, kept
// so that the last-resort end can still write it.  The channel code keeps
// it true at every instant: `buffer` holds the file's bytes from offset
// `base` on, and `line_end` is the offset just after the last whole line
// the job wrote; when line_end > base the first line_end - base bytes of the
// buffer are those lines.  Only the channel's own thread writes it.
struct UnsavedLines {
  std::atomic<int> handle{-1};
  std::atomic<const std::uint8_t*> buffer{nullptr};
  std::atomic<bool> regular_file{false};  // a file that can be written at an offset and cut
  std::atomic<std::uint64_t> base{0};
  std::atomic<std::uint64_t> line_end{0};
};

// Makes `u` known to the last-resort end until forget_unsaved(u); at most
// one per channel number.  The handle must stay open meanwhile.
void keep_unsaved(UnsavedLines& u);
void forget_unsaved(UnsavedLines& u);

// The last resort of an end forced from a signal handler (the run did not
// reach its own end in time): writes what is gathered at its place in its
// file, then every kept channel's whole lines at their places, and cuts each
// regular file after its last whole line, so that every file holds whole
// lines, a prefix of what the job wrote.  Leaves the program's own state as
// it is.  Async-signal-safe; does nothing unless it runs on the thread that
// writes the files, which it may interrupt anywhere.
void write_unsaved_now();

}  // namespace splarn::host
