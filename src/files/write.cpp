// Writing lines to channels.
//
// A disk channel's buffer holds `next` bytes not yet written.  It is written
// out only when it holds write_block_size bytes and another byte comes, at
// the end of each print step on a character device (whose buffer holds one
// byte), and when the channel is closed: so a disk file sees exactly one
// host write per full block.  The first write out of a channel opened for
// output is preceded by the zero-byte write that cuts the old contents off.
//
// The cut writes millions of lines, so a disk line is copied into the buffer
// in runs, not byte by byte; the flush points are the same as a byte-by-byte
// store would give.
//
// With write-behind on, a full block of a regular file goes to the host's
// gather buffer (host/write_behind.hpp) instead of its own host write, and
// settle_writes writes the gathered blocks out wherever anything could see
// the difference.  A gathered write that fails is raised as the failure of
// its block: the blocks before it are in the file, the channel is closed
// ("Disk full") or stays open with nothing after the block, and the report
// names the call that wrote the block.
#include "files/write.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/console.hpp"
#include "files/devices.hpp"
#include "host/dos_file.hpp"
#include "host/file_move.hpp"
#include "host/line_ends.hpp"
#include "host/write_behind.hpp"
#include "runtime/location.hpp"

namespace splarn {

namespace {

using ascii::cr;
using ascii::end_mark;
using ascii::lf;

// The disk file is full: the channel is closed and released first (its
// number is free), the blocks written before stay in the file.
[[noreturn]] void raise_short_write(Channel& ch) {
  const std::uint16_t code = ch.char_device ? err::device_io_error : err::disk_full;
  note_channel_failure(ch, FailureNote::Step::write);
  release_channel(ch);
  raise_error(code);
}

// A host write that failed with `e`: a full disk closes the channel, any
// other refusal leaves it open.
[[noreturn]] void raise_write_failure(Channel& ch, host::DosError e) {
  if (e == host::DosError::disk_full) raise_short_write(ch);
  // The file is what the failure left; a forced end does not write to it.
  host::forget_unsaved(ch.unsaved);
  raise_transfer_failure(ch, e);
}

// The failure of a gathered block, raised as that block's own flush would
// have raised it.
[[noreturn]] void raise_gather_failure(const host::GatherFailure& f) {
  record_call_site(f.tag);
  Channel* ch = nullptr;
  for (const auto& c : files.channel_table)
    if (c->device == DeviceKind::disk && c->mode == OpenMode::output && c->handle == f.handle) ch = c.get();
  if (ch == nullptr) raise_error(err::disk_full);
  // What was written after the failing block never reached the file.
  ch->next = 0;
  if (f.short_write) raise_short_write(*ch);
  raise_write_failure(*ch, f.error);
}

// The first `n` bytes of the buffer are the host's now (written or
// gathered); the buffer may take new bytes from here on.
void handed_on(Channel& ch, std::uint32_t n) {
  ch.unsaved.base.store(ch.unsaved.base.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

// Everything written so far is whole lines, in the file or in the buffer:
// a forced end keeps them all.
void lines_whole(Channel& ch) {
  ch.unsaved.line_end.store(ch.unsaved.base.load(std::memory_order_relaxed) + ch.next, std::memory_order_release);
}

// The zero-byte write of the first flush, which cuts the old contents off.
void truncate_now(Channel& ch) {
  ch.truncate_pending = false;
  host::DosError e = host::DosError::none;
  if (ch.handle >= 0 && host::file_write(ch.handle, nullptr, 0, e) < 0) raise_write_failure(ch, e);
}

// The buffer is full and another byte comes: the block is written out, or
// gathered with the blocks before it.
void flush_full_block(Channel& ch) {
  // Only a regular file's blocks are gathered: a pipe's reader sees each
  // block as it is written, and one that takes nothing for a while is
  // waited for.
  if (!host::write_behind_enabled() || !ch.regular_file || ch.char_device || ch.console_device ||
      ch.next != write_block_size) {
    flush_channel(ch);
    return;
  }
  if (ch.truncate_pending) {
    settle_writes();
    truncate_now(ch);
  }
  ch.next = 0;
  host::GatherFailure f;
  if (!host::gather_block(ch.handle, ch.buffer.data(), write_block_size, process.location.offset, f))
    raise_gather_failure(f);
  handed_on(ch, write_block_size);
}

// Stores one byte, writing the buffer out first when it is full.
void write_byte(Channel& ch, std::uint8_t b) {
  if (ch.char_device && b == end_mark) return;
  if (ch.next >= ch.buffer_size) flush_full_block(ch);
  ch.buffer[ch.next++] = b;
  advance_column(ch, b);
}

// Stores a run of bytes on a channel that is not a character device.
void write_run(Channel& ch, const char* p, std::size_t n) {
  while (n > 0) {
    if (ch.next >= ch.buffer_size) flush_full_block(ch);
    std::size_t k = std::min<std::size_t>(n, ch.buffer_size - ch.next);
    std::memcpy(ch.buffer.data() + ch.next, p, k);
    ch.next += std::uint32_t(k);
    p += k;
    n -= k;
  }
}

// The bytes of a line end: CR LF, LF or none.
std::string_view line_end_bytes(LineEnd end) {
  static constexpr char crlf[2] = {char(cr), char(lf)};
  if (end == LineEnd::crlf) return {crlf, 2};
  if (end == LineEnd::lf) return {crlf + 1, 1};
  // No end: an empty view that still points at storage, so the copies of
  // the line and its end never hand memcpy a null pointer.
  return {crlf, 0};
}

void disk_line(Channel& ch, std::string_view text, LineEnd end) {
  if (needs_own_line(ch, text.size())) {
    write_byte(ch, cr);
    write_byte(ch, lf);
  }
  // Linux line ends: the line before, written without an end, gets a LF now
  // that another line follows it.
  if (ch.open_line) {
    ch.open_line = false;
    write_byte(ch, lf);
  }
  const std::string_view ends = line_end_bytes(end);
  ch.open_line = end == LineEnd::none;
  if (ch.char_device) {
    for (char c : text) write_byte(ch, std::uint8_t(c));
    for (char c : ends) write_byte(ch, std::uint8_t(c));
    flush_channel(ch);
    return;
  }
  const std::size_t n = text.size();
  if (n + ends.size() <= ch.buffer_size - ch.next) {
    // The line and its end fit in what is left of the buffer: no byte can
    // come while it is full, so there is nothing to write out.
    std::uint8_t* at = ch.buffer.data() + ch.next;
    std::memcpy(at, text.data(), n);
    std::memcpy(at + n, ends.data(), ends.size());
    ch.next += std::uint32_t(n + ends.size());
    ch.column = 0;
    return;
  }
  write_run(ch, text.data(), n);
  write_run(ch, ends.data(), ends.size());
  // The line end's CR leaves the column at 0 and the LF does not move it;
  // a line without an end is the last of its file, and a disk channel's
  // width (255) asks nothing of its column.
  ch.column = 0;
}

}  // namespace

void write_line(ChannelNumber number, std::string_view text, LineEnd end) {
  select_output(number);
  Channel& ch = *files.current_channel;
  if (ch.device != DeviceKind::disk) {
    // A named device shows the line at once: the gathered blocks go first.
    settle_writes();
    struct EndStep {
      ~EndStep() { files.current_channel = nullptr; }
    } end_step;
    device_print_line(ch, text);
    return;
  }
  // Blocks gathered for another file go out before this line is taken:
  // had one of them failed, this line would never have been written.
  if (host::gather_pending() && host::gathered_handle() != ch.handle) settle_writes();
  // Under the program's own rules every line ends in CR LF, and so does
  // every line to the console (CON), whose lines are the screen's text.
  disk_line(ch, text, host::linux_line_ends() && !ch.console_device ? end : LineEnd::crlf);
  lines_whole(ch);
  files.current_channel = nullptr;
  // A copy writes line after line and prints nothing: the progress line it
  // printed last is drawn once the display's batching lets it.
  refresh_pending();
}

namespace {

// A run's host write that wrote less than its blocks: the block that holds
// the first byte not written failed, and this write is the one that wrote
// it: refused at its first byte it fails as its own write would have, else
// the disk came up short.
void raise_if_run_short(Channel& ch, long written, std::size_t total, host::DosError e) {
  if (written >= 0 && std::size_t(written) >= total) return;
  const bool refused = e != host::DosError::none && std::size_t(std::max(0L, written)) % write_block_size == 0;
  if (refused) raise_write_failure(ch, e);
  raise_short_write(ch);
}

}  // namespace

void write_whole_lines(Channel& ch, const std::uint8_t* bytes, std::size_t n) {
  if (host::gather_pending() && host::gathered_handle() != ch.handle) settle_writes();
  ch.column = 0;
  // Until the run is whole in the file and the buffer, a forced end keeps
  // the lines before it (line_end stays where the last line left it).
  if (n <= ch.buffer_size - ch.next) {
    std::memcpy(ch.buffer.data() + ch.next, bytes, n);
    ch.next += std::uint32_t(n);
    lines_whole(ch);
    return;
  }
  // The block under way is completed from the run.
  std::size_t k = ch.buffer_size - ch.next;
  std::memcpy(ch.buffer.data() + ch.next, bytes, k);
  ch.next = ch.buffer_size;
  // Every whole block after it but the last, which is not due before
  // another byte comes.
  const std::size_t whole = (n - k - 1) / write_block_size * write_block_size;
  if (whole == 0) {
    flush_full_block(ch);
  } else {
    // The completed block and the whole blocks go out in one host write,
    // after the blocks gathered before them and the first write's cut.
    settle_writes();
    if (ch.truncate_pending) truncate_now(ch);
    ch.next = 0;
    const std::size_t total = write_block_size + whole;
    host::DosError e = host::DosError::none;
    const long written = host::file_write_pair(ch.handle, ch.buffer.data(), write_block_size, bytes + k, whole, e);
    raise_if_run_short(ch, written, total, e);
    handed_on(ch, std::uint32_t(total));
    k += whole;
  }
  std::memcpy(ch.buffer.data(), bytes + k, n - k);
  ch.next = std::uint32_t(n - k);
  lines_whole(ch);
}

void write_whole_lines_from(Channel& ch, const Channel& from, std::uint64_t at, std::size_t n, void* scratch,
                            std::size_t scratch_n) {
  if (host::gather_pending() && host::gathered_handle() != ch.handle) settle_writes();
  ch.column = 0;
  // Bytes of the source read into the channel's buffer, as the part of the
  // lines that the block rule keeps there.
  auto read_into_buffer = [&](std::uint64_t offset, std::size_t count) {
    host::DosError e = host::DosError::none;
    const long got = host::file_read_at(from.handle, ch.buffer.data() + ch.next, count, offset, e);
    if (got < 0 || std::size_t(got) < count) raise_transfer_failure(from, e == host::DosError::none ? host::DosError::io_error : e);
    ch.next += std::uint32_t(count);
  };
  if (n <= ch.buffer_size - ch.next) {
    read_into_buffer(at, n);
    lines_whole(ch);
    return;
  }
  // The block under way is completed from the source.
  std::size_t k = ch.buffer_size - ch.next;
  read_into_buffer(at, k);
  const std::size_t whole = (n - k - 1) / write_block_size * write_block_size;
  if (whole == 0) {
    flush_full_block(ch);
  } else {
    // The completed block, then the whole blocks moved inside the host,
    // after the blocks gathered before them and the first write's cut.
    settle_writes();
    if (ch.truncate_pending) truncate_now(ch);
    ch.next = 0;
    const std::size_t total = write_block_size + whole;
    host::DosError e = host::DosError::none;
    long written = host::file_write(ch.handle, ch.buffer.data(), write_block_size, e);
    if (written == long(write_block_size)) {
      const long moved = host::file_move(from.handle, at + k, ch.handle, whole, scratch, scratch_n, e);
      written += std::max(0L, moved);
    }
    raise_if_run_short(ch, written, total, e);
    handed_on(ch, std::uint32_t(total));
    k += whole;
  }
  ch.next = 0;
  read_into_buffer(at + k, n - k);
  lines_whole(ch);
}

void flush_channel(Channel& ch) {
  if (ch.device != DeviceKind::disk) return;
  if (ch.truncate_pending) {
    settle_writes();
    truncate_now(ch);
  }
  const std::uint32_t count = ch.next;
  ch.next = 0;
  if (count == 0) return;
  // A partial block (the close), a character device or the console: written
  // now, after everything gathered.
  settle_writes();
  if (ch.console_device) {
    direct_output(std::string_view(reinterpret_cast<const char*>(ch.buffer.data()), count));
    return;
  }
  host::DosError e = host::DosError::none;
  errno = 0;  // what a failing host write leaves here names the device error
  long written = write_waiting(ch.handle, ch.buffer.data(), count, e);
  if (ch.char_device && (written < 0 || std::uint32_t(written) < count)) raise_device_failure(ch, errno);
  if (written < 0) raise_write_failure(ch, e);
  if (std::uint32_t(written) < count) raise_short_write(ch);
  handed_on(ch, count);
}

void settle_writes() {
  if (!host::gather_pending()) return;
  host::GatherFailure f;
  if (!host::settle_gathered(f)) raise_gather_failure(f);
}

}  // namespace splarn
