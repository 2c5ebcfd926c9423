// Reading lines and fields, and the end test.
//
// The byte reader: a disk channel's buffer holds bytes [0, fill) from the
// last host read, and `next` indexes the next one to hand out.  The buffer
// is refilled only when next == fill, so nothing asks the host while data is
// buffered.  more_input, once cleared by an empty host answer or by a 1Ah
// mark (on a channel that is not a character device), stays clear until the
// channel closes; the mark itself stays unread.
//
// A named device channel (KYBD, COMn, ...) has no buffer: its bytes come one
// at a time from the device layer.  The byte last read from it is kept in
// the channel (device_last); unread_byte marks it pending by fill 1, next 0 (both
// are 0 on a fresh channel, so a closed channel leaves nothing behind).
//
// Strings never grow past byte_string_limit: every append checks first.
#include "files/read.hpp"

#include <algorithm>
#include <cstring>

#include "host/line_ends.hpp"

#include "console/line_entry.hpp"
#include "files/devices.hpp"
#include "files/line_scan.hpp"

namespace splarn {

namespace {

using ascii::cr;
using ascii::end_mark;
using ascii::lf;
using ascii::nul;
constexpr std::uint8_t blank = 0x20;
constexpr std::uint8_t tab = 0x09;
constexpr std::uint8_t comma = 0x2C;
constexpr std::uint8_t quote = 0x22;

void append_run(ByteString& s, const std::uint8_t* p, std::size_t n) {
  check_string_space(s.size() + n);
  s.append(reinterpret_cast<const char*>(p), n);
}

void append_byte(ByteString& s, std::uint8_t b) {
  check_string_space(s.size() + 1);
  s.push_back(static_cast<char>(b));
}

// Precondition: a disk channel, more_input set and next == fill.  False at
// the end of the data (more_input cleared).
bool refill(Channel& ch) {
  host::DosError e = host::DosError::none;
  long n = channel_read(ch, ch.buffer.data(), ch.buffer.size(), e);
  if (n < 0) raise_transfer_failure(ch, e);
  if (n == 0) {
    ch.more_input = false;
    return false;
  }
  ch.fill = static_cast<std::uint32_t>(n);
  ch.next = 0;
  ch.read_position += std::uint64_t(n);
  return true;
}

int read_device_byte(Channel& ch) {
  if (ch.next < ch.fill) {  // the byte given back
    ch.fill = ch.next = 0;
    return ch.device_last;
  }
  int b = device_read_byte(ch);
  if (b < 0) {
    ch.more_input = false;
    return -1;
  }
  ch.device_last = std::uint8_t(b);
  return b;
}

// After the CR that ended a line or item: on a disk channel one LF directly
// after it belongs to the line end; on the named devices nothing more is read.
bool end_of_line_step(Channel& ch) {
  if (ch.device != DeviceKind::disk) return false;
  int b = read_byte(ch);
  if (b >= 0 && b != lf) unread_byte(ch);
  return b == lf;
}

// A line from a disk channel, scanning the buffer for the next byte that
// matters and appending the runs between them.
void gather_disk_line(Channel& ch, ByteString& line) {
  const bool mark_is_data = ch.char_device;
  bool any = false;       // some byte was read (a dropped NUL counts)
  bool after_lf = false;  // the last byte read was an LF
  bool plain = true;      // nothing but text before the line's end
  ch.last_line_plain = false;
  for (;;) {
    if (!ch.more_input) break;
    if (ch.next == ch.fill && !refill(ch)) break;
    const std::uint8_t* base = ch.buffer.data();
    const std::uint8_t* p = base + ch.next;
    const std::uint8_t* end = base + ch.fill;
    const std::uint8_t* stop = find_line_stop(p, end, mark_is_data);
    if (stop != p) {
      append_run(line, p, std::size_t(stop - p));
      any = true;
      after_lf = false;
    }
    ch.next = std::uint32_t(stop - base);
    if (stop == end) continue;
    const std::uint8_t b = *stop;
    if (b == end_mark) {  // only reached when the mark is not data
      ch.more_input = false;
      break;
    }
    ++ch.next;
    any = true;
    if (b == cr) {
      if (after_lf) {  // LF CR stays inside the line
        append_byte(line, cr);
        after_lf = false;
        continue;
      }
      ch.last_line_plain = end_of_line_step(ch) && plain && !ch.char_device;
      return;
    }
    if (b == lf) {
      mark_lone_line_feed(ch);
      append_byte(line, lf);
      after_lf = true;
      plain = false;
      continue;
    }
    after_lf = false;  // NUL: dropped
    plain = false;
  }
  if (!any) raise_error(err::input_past_end);
}

// A line from a disk channel under Linux line ends: it ends at the next
// LF, and a CR just before that LF belongs to its end; the line string
// holds only the text, so the length limit counts no line end.  A CR at the
// end of a buffer is held back until the next byte shows whether it ends
// the line.  The end of the data ends the last line, without a line end.
LineEnd gather_lf_line(Channel& ch, ByteString& line) {
  bool any = false;      // some byte was read
  bool held_cr = false;  // a CR ended the last buffer: not yet in the line
  for (;;) {
    if (!ch.more_input) break;
    if (ch.next == ch.fill && !refill(ch)) break;
    const std::uint8_t* base = ch.buffer.data();
    const std::uint8_t* p = base + ch.next;
    const std::uint8_t* end = base + ch.fill;
    const std::uint8_t* stop = find_line_stop(p, end, true, host::LineEnds::lf);
    const std::uint8_t* found = stop != end ? stop : nullptr;
    std::size_t n = std::size_t(stop - p);
    any = true;
    if (held_cr && (n > 0 || found == nullptr)) {
      append_byte(line, cr);
      held_cr = false;
    }
    const bool cr_last = n > 0 && p[n - 1] == cr;
    append_run(line, p, cr_last ? n - 1 : n);
    if (found == nullptr) {
      held_cr = cr_last;
      ch.next = ch.fill;
      continue;
    }
    ch.next = std::uint32_t(found + 1 - base);
    return cr_last || held_cr ? LineEnd::crlf : LineEnd::lf;
  }
  if (!any) raise_error(err::input_past_end);
  if (held_cr) append_byte(line, cr);
  return LineEnd::none;
}

// A line from a named device, byte by byte; no line-end step.
void gather_device_line(Channel& ch, ByteString& line) {
  int b = read_byte(ch);
  if (b < 0) raise_error(err::input_past_end);
  bool after_lf = false;
  for (; b >= 0; b = read_byte(ch)) {
    if (b == cr && !after_lf) return;
    if (b == nul) {
      after_lf = false;
      continue;
    }
    append_byte(line, std::uint8_t(b));
    after_lf = (b == lf);
  }
}

// The first stage of a field read: the raw item, with the channel left
// after its separator.
void gather_raw_item(Channel& ch, ByteString& raw) {
  // With Linux line ends a LF ends a field on a disk channel, as a CR does.
  const bool lf_ends = host::linux_line_ends() && ch.device == DeviceKind::disk;
  int b;
  do b = read_byte(ch);
  while (b == blank);
  if (b < 0) raise_error(err::input_past_end);

  if (b == quote) {
    append_byte(raw, quote);
    for (;;) {
      b = read_byte(ch);
      if (b < 0) return;
      if (b == quote) break;
      if (b != nul) append_byte(raw, std::uint8_t(b));
    }
    do b = read_byte(ch);
    while (b == blank);
    if (b < 0 || b == comma) return;
    if (b == lf && lf_ends) return;
    if (b == cr) {
      end_of_line_step(ch);
      return;
    }
    unread_byte(ch);
    return;
  }

  bool after_lf = false;
  for (; b >= 0; b = read_byte(ch)) {
    if (b == comma) return;
    if (b == cr) {
      if (after_lf) {  // a CR after LFs is dropped and ends nothing
        after_lf = false;
        continue;
      }
      end_of_line_step(ch);
      return;
    }
    if (b == lf) {
      if (lf_ends) return;
      if (ch.device == DeviceKind::disk) mark_lone_line_feed(ch);
      after_lf = true;
      continue;
    }
    after_lf = false;
    if (b != nul) append_byte(raw, std::uint8_t(b));
  }
}

}  // namespace

int read_byte(Channel& ch) {
  if (!ch.more_input) return -1;
  if (ch.device != DeviceKind::disk) return read_device_byte(ch);
  if (ch.next == ch.fill && !refill(ch)) return -1;
  const std::uint8_t b = ch.buffer[ch.next++];
  if (b == end_mark && !ch.char_device && !host::linux_line_ends()) {
    --ch.next;
    ch.more_input = false;
    return -1;
  }
  return b;
}

void unread_byte(Channel& ch) {
  if (ch.device != DeviceKind::disk) {
    ch.fill = 1;
    ch.next = 0;
    return;
  }
  --ch.next;
}

void read_line(ByteString& into, std::string_view prompt, std::uint16_t flags) {
  if (files.current_channel == nullptr) {
    into = read_console_line(prompt, flags);
    return;
  }
  Channel& ch = *files.current_channel;
  // The line is gathered in the floor's own buffer and swapped into the
  // caller's variable when it is complete, so a failed read leaves the
  // variable as it was and the two buffers are reused from line to line.
  ByteString& gathered = files.gathered_line;
  gathered.clear();
  LineEnd end = standard_line_end();
  try {
    if (ch.device != DeviceKind::disk)
      gather_device_line(ch, gathered);
    else if (host::linux_line_ends())
      end = gather_lf_line(ch, gathered);
    else
      gather_disk_line(ch, gathered);
  } catch (const RunTimeError&) {
    note_channel_failure(ch, FailureNote::Step::read);
    throw;
  }
  into.swap(gathered);
  files.last_line_end = end;
  files.current_channel = nullptr;
}

LineEnd line_end_read() { return files.last_line_end; }

ByteString field_value(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && (raw[i] == char(blank) || raw[i] == char(tab) || raw[i] == char(lf))) ++i;
  if (i < raw.size() && raw[i] == char(quote)) {
    std::size_t j = raw.find(char(quote), i + 1);
    if (j == std::string_view::npos) j = raw.size();
    return ByteString(raw.substr(i + 1, j - i - 1));
  }
  std::size_t j = raw.find(char(comma), i);
  if (j == std::string_view::npos) j = raw.size();
  while (j > i && raw[j - 1] == char(blank)) --j;
  return ByteString(raw.substr(i, j - i));
}

void read_field(ByteString& into) {
  if (files.current_channel == nullptr) {
    into = field_value(read_console_line("", entry_base));
    return;
  }
  ByteString raw;
  try {
    gather_raw_item(*files.current_channel, raw);
  } catch (const RunTimeError&) {
    note_channel_failure(*files.current_channel, FailureNote::Step::read);
    throw;
  }
  into = field_value(raw);
}

void end_input() { files.current_channel = nullptr; }

std::int16_t at_end(ChannelNumber number) {
  Channel* ch = find_channel(number);
  if (ch == nullptr) raise_error(err::bad_file_name_or_number);
  if (ch->device != DeviceKind::disk) {
    // On a serial port, a byte given back by the last field read is still
    // to come.
    const bool serial = ch->device == DeviceKind::com1 || ch->device == DeviceKind::com2;
    if (serial && ch->next < ch->fill) return 0;
    return device_at_end(*ch);
  }
  if (ch->mode == OpenMode::output) raise_error(err::bad_file_mode);
  if (!ch->more_input) return -1;
  if (read_byte(*ch) < 0) return -1;
  unread_byte(*ch);
  return 0;
}

}  // namespace splarn
