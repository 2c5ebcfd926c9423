// Lines copied or counted, in runs where they can be.
//
// The buffer holds bytes [next, fill) not yet read; a run of plain lines at
// its front is what read_line would return line after line, each read
// leaving `next` just after its LF.  Taking the run is moving `next` past
// it (and, for a copy, handing its bytes to the output channel's writer).
#include "files/transfer.hpp"

#include "console/console.hpp"
#include "files/line_scan.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "runtime/break.hpp"
#include "runtime/location.hpp"

namespace splarn {

namespace {

bool runs_on = true;

void step_at(std::uint16_t offset) {
  if (offset != 0) record_call_site(offset);
}

// An input channel whose buffered lines may be taken: a regular disk file
// with bytes buffered.
Channel* buffered_source(ChannelNumber number) {
  if (!runs_on) return nullptr;
  Channel* ch = find_channel(number);
  if (ch == nullptr || ch->device != DeviceKind::disk || ch->mode != OpenMode::input || ch->char_device ||
      ch->console_device || !ch->regular_file || !ch->more_input || ch->next >= ch->fill)
    return nullptr;
  return ch;
}

// The run at the front of the buffer, its last line kept in `last`.
PlainRun front_run(const Channel& ch, std::uint64_t most, ByteString& last) {
  const std::uint8_t* p = ch.buffer.data() + ch.next;
  const PlainRun run = scan_plain_lines(p, ch.buffer.data() + ch.fill, most, host::line_ends());
  if (run.lines > 0) last.assign(reinterpret_cast<const char*>(p) + run.last_start, run.last_length);
  return run;
}

// Passes over at most `most` whole plain lines buffered in `from`, the
// last of them left in `last`: the count taken.
std::uint64_t pass_buffered_lines(ChannelNumber from, std::uint64_t most, ByteString& last) {
  Channel* in = buffered_source(from);
  if (in == nullptr) return 0;
  const PlainRun run = front_run(*in, most, last);
  in->next += std::uint32_t(run.bytes);
  current_channel = nullptr;
  return run.lines;
}

// Moves at most `most` whole plain lines buffered in `from` to `to`, as
// write_line would write them one by one: the blocks they fill are written
// (the channel's own block and the whole blocks after it, straight from the
// input's buffer, in one host write), and what is not yet due stays in the
// channel's buffer.  A failed write is raised here, as the failure of the
// block that holds the first byte not written.  The count moved.
std::uint64_t move_buffered_lines(ChannelNumber from, ChannelNumber to, std::uint64_t most, ByteString& last) {
  Channel* in = buffered_source(from);
  if (in == nullptr) return 0;
  Channel* out = find_channel(to);
  if (out == nullptr || out->device != DeviceKind::disk || out->mode != OpenMode::output || out->char_device ||
      out->console_device || !out->regular_file || out->column != 0 || out->open_line)
    return 0;
  const PlainRun run = front_run(*in, most, last);
  if (run.lines == 0) return 0;
  const std::uint8_t* bytes = in->buffer.data() + in->next;
  // The bytes are taken from the input first: had the write failed, a read
  // would go on after them just as it would after a failed write_line.
  in->next += std::uint32_t(run.bytes);
  current_channel = nullptr;
  write_whole_lines(*out, bytes, run.bytes);
  // A copy writes line after line and prints nothing: the progress line it
  // printed last is drawn once the display's batching lets it.
  refresh_pending();
  return run.lines;
}

// One line read the plain way: false at the end (to the end only).
bool read_one(ChannelNumber from, std::uint64_t count, ByteString& line, const LineSteps& steps) {
  if (count == to_the_end) {
    statement();
    step_at(steps.at_end);
    if (at_end(from) == -1) return false;
  }
  statement();
  step_at(steps.select);
  select_input(from);
  step_at(steps.read);
  read_line(line);
  return true;
}

}  // namespace

std::uint64_t copy_lines(ChannelNumber from, ChannelNumber to, std::uint64_t count, ByteString& line,
                         const LineSteps& steps) {
  std::uint64_t copied = 0;
  for (;;) {
    statement();
    if (copied == count) break;
    // A run is written by the copy's write.
    step_at(steps.write);
    if (const std::uint64_t moved = move_buffered_lines(from, to, count - copied, line)) {
      copied += moved;
      continue;
    }
    if (!read_one(from, count, line, steps)) break;
    statement();
    step_at(steps.write);
    write_line(to, line, line_end_read());
    ++copied;
  }
  return copied;
}

std::uint64_t count_lines(ChannelNumber from, std::uint64_t count, ByteString& line, const LineSteps& steps,
                          const CountedLines& counted) {
  std::uint64_t read = 0;
  for (;;) {
    statement();
    if (read == count) break;
    std::uint64_t n = pass_buffered_lines(from, count - read, line);
    if (n == 0) {
      if (!read_one(from, count, line, steps)) break;
      n = 1;
    }
    read += n;
    if (counted) counted(n);
  }
  return read;
}

void use_line_runs(bool on) { runs_on = on; }

}  // namespace splarn
