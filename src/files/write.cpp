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
#include "files/write.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/console.hpp"
#include "files/devices.hpp"
#include "host/dos_file.hpp"

namespace splarn {

namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t end_mark = 0x1A;

// The disk file is full: the channel is closed and released first (its
// number is free), the blocks written before stay in the file.
[[noreturn]] void raise_short_write(Channel& ch) {
  const std::uint16_t code = ch.char_device ? err::device_io_error : err::disk_full;
  release_channel(ch);
  raise_error(code);
}

// A refused write: the channel stays open.
[[noreturn]] void raise_write_failure(const Channel& ch, host::DosError e) {
  if (ch.char_device || e == host::DosError::io_error) raise_error(err::device_io_error);
  raise_error(err::path_file_access_error);
}

void advance_column(Channel& ch, std::uint8_t b) {
  if (b == cr) ch.column = 0;
  else if (b >= 0x20) ch.column = std::uint8_t(ch.column + 1);
}

// Stores one byte, writing the buffer out first when it is full.
void write_byte(Channel& ch, std::uint8_t b) {
  if (ch.char_device && b == end_mark) return;
  if (ch.next >= ch.buffer_size) flush_channel(ch);
  ch.buffer[ch.next++] = b;
  advance_column(ch, b);
}

// Stores a run of bytes on a channel that is not a character device.
void write_run(Channel& ch, const char* p, std::size_t n) {
  while (n > 0) {
    if (ch.next >= ch.buffer_size) flush_channel(ch);
    std::size_t k = std::min<std::size_t>(n, ch.buffer_size - ch.next);
    std::memcpy(ch.buffer.data() + ch.next, p, k);
    ch.next += std::uint32_t(k);
    p += k;
    n -= k;
  }
}

// The fit check: on a channel with a width, a text that does not fit on
// what is left of the line gets a line end of its own first.
bool needs_own_line(const Channel& ch, std::size_t length) {
  if (ch.width == 255 || ch.column == 0) return false;
  return length >= 256 || long(length) > long(ch.width) - long(ch.column);
}

void disk_line(Channel& ch, std::string_view text) {
  if (needs_own_line(ch, text.size())) {
    write_byte(ch, cr);
    write_byte(ch, lf);
  }
  if (ch.char_device) {
    for (char c : text) write_byte(ch, std::uint8_t(c));
    write_byte(ch, cr);
    write_byte(ch, lf);
    flush_channel(ch);
    return;
  }
  write_run(ch, text.data(), text.size());
  static constexpr char line_end[2] = {char(cr), char(lf)};
  write_run(ch, line_end, 2);
  // The line end's CR leaves the column at 0 and the LF does not move it.
  ch.column = 0;
}

}  // namespace

void write_line(ChannelNumber number, std::string_view text) {
  select_output(number);
  Channel& ch = *current_channel;
  if (ch.device != DeviceKind::disk) {
    struct EndStep {
      ~EndStep() { current_channel = nullptr; }
    } end_step;
    device_print_line(ch, text);
    return;
  }
  disk_line(ch, text);
  current_channel = nullptr;
}

void flush_channel(Channel& ch) {
  if (ch.device != DeviceKind::disk) return;
  host::DosError e = host::DosError::none;
  if (ch.truncate_pending) {
    ch.truncate_pending = false;
    if (ch.handle >= 0 && host::file_write(ch.handle, nullptr, 0, e) < 0) {
      if (e == host::DosError::disk_full) raise_short_write(ch);
      raise_write_failure(ch, e);
    }
  }
  const std::uint32_t count = ch.next;
  ch.next = 0;
  if (count == 0) return;
  if (ch.console_device) {
    direct_output(std::string_view(reinterpret_cast<const char*>(ch.buffer.data()), count));
    return;
  }
  errno = 0;  // what a failing host write leaves here names the device error
  long written = host::file_write(ch.handle, ch.buffer.data(), count, e);
  if (ch.char_device && (written < 0 || std::uint32_t(written) < count)) raise_device_failure(ch, errno);
  if (written < 0) {
    if (e == host::DosError::disk_full) raise_short_write(ch);
    raise_write_failure(ch, e);
  }
  if (std::uint32_t(written) < count) raise_short_write(ch);
}

}  // namespace splarn
