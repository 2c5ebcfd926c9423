// Lines copied or counted, in runs where they can be.
//
// The buffer holds bytes [next, fill) not yet read; a run of plain lines at
// its front is what read_line would return line after line, each read
// leaving `next` just after its LF.  Taking the run is moving `next` past
// it (and, for a copy, handing its bytes to the output channel's writer).
#include "files/transfer.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "console/console.hpp"
#include "files/line_scan.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "host/file_move.hpp"
#include "host/line_ends.hpp"
#include "runtime/break.hpp"
#include "runtime/location.hpp"

namespace splarn {

namespace {

void step_at(std::uint16_t offset) {
  if (offset != 0) record_call_site(offset);
}

// An input channel whose buffered lines may be taken: a regular disk file
// with bytes buffered.
Channel* buffered_source(ChannelNumber number) {
  if (!files.line_runs) return nullptr;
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
  files.current_channel = nullptr;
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
  files.current_channel = nullptr;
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

// ---- The copying plan ----------------------------------------------------
//
// The counting pass reads every byte of the source and knows where each
// line ends, so it leaves the copying pass a plan: at every so many lines a
// checkpoint (the line count and the byte offset after that line), and for
// each stretch between two checkpoints whether every line in it is plain,
// so that a copy may move its bytes as they stand.  The last checkpoint is
// the end of the data.  When the copy reads the same file again (the same
// host file, unchanged since the count: size, modification and change
// times), every stretch of plain lines from one checkpoint to another is
// moved inside the host, in pieces, and the lines between go the usual way.

constexpr std::size_t most_checkpoints = 2048;

// The plan of the last count (the floor's state, channel.hpp).
CopyPlan& plan = files.copy_plan;

std::uint64_t position_of(const Channel& ch) { return ch.read_position - ch.fill + ch.next; }

bool fresh_regular_source(const Channel* ch) {
  return ch != nullptr && files.copy_plan_on && files.line_runs && ch->device == DeviceKind::disk && ch->mode == OpenMode::input &&
         !ch->char_device && !ch->console_device && ch->regular_file && ch->more_input && ch->read_position == 0 &&
         ch->fill == 0 && !host::linux_line_ends();
}

void start_plan(ChannelNumber from) {
  plan = CopyPlan{};
  if (!fresh_regular_source(find_channel(from))) return;
  plan.counting = true;
  plan.counted = from;
  plan.spacing = files.copy_plan_spacing;
  plan.next_line = files.copy_plan_spacing;
  plan.points.push_back({0, 0, true});
}

void add_checkpoint(const Checkpoint& c) {
  if (plan.points.size() == most_checkpoints) {
    // Every other checkpoint dropped, its stretch joined to the next.
    std::vector<Checkpoint> kept{plan.points.front()};
    for (std::size_t i = 2; i < plan.points.size(); i += 2) {
      Checkpoint joined = plan.points[i];
      joined.plain = joined.plain && plan.points[i - 1].plain;
      kept.push_back(joined);
    }
    if (plan.points.size() % 2 == 0) {
      // The last one had no partner: its stretch goes into the new one.
      plan.plain_since = plan.plain_since && plan.points.back().plain;
    }
    plan.points = std::move(kept);
    plan.spacing *= 2;
  }
  plan.points.push_back(c);
}

// `n` lines counted, plain or not; the channel stands after them.
void plan_counted(const Channel& ch, std::uint64_t lines_so_far, bool plain) {
  plan.plain_since = plan.plain_since && plain;
  if (lines_so_far < plan.next_line) return;
  add_checkpoint({lines_so_far, position_of(ch), plan.plain_since});
  plan.plain_since = true;
  plan.next_line = lines_so_far + plan.spacing;
}

void end_plan(const Channel* ch, std::uint64_t lines) {
  plan.counting = false;
  if (ch == nullptr) return;
  if (plan.points.back().line != lines) add_checkpoint({lines, position_of(*ch), plan.plain_since});
  plan.source = host::file_identity(ch->handle);
  plan.ready = plan.source.has_value();
}

// The channel `from` reads the planned source, and stands where the plan
// knows it: the line it stands at (and its byte offset).
bool reader_at(const Channel& ch, std::uint64_t& line) {
  if (!plan.ready || !files.copy_plan_on || !files.line_runs) return false;
  if (plan.reader == ch.number && plan.reader_known && position_of(ch) == plan.reader_offset) {
    line = plan.reader_line;
    return true;
  }
  if (!fresh_regular_source(&ch) || host::file_identity(ch.handle) != plan.source) return false;
  plan.reader = ch.number;
  plan.reader_known = true;
  plan.reader_line = plan.reader_offset = 0;
  line = 0;
  return true;
}

// The checkpoint at `line`, or the first after it.
std::size_t checkpoint_from(std::uint64_t line) {
  std::size_t lo = 0, hi = plan.points.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (plan.points[mid].line < line) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The stretch of plain lines that starts at checkpoint i and ends at the
// furthest checkpoint at most `up_to` lines: its last checkpoint (i when
// there is none).
std::size_t plain_stretch_end(std::size_t i, std::uint64_t up_to) {
  std::size_t j = i;
  while (j + 1 < plan.points.size() && plan.points[j + 1].plain && plan.points[j + 1].line <= up_to) ++j;
  return j;
}

// The last line of the plain lines that end at `end` (at least one of them
// starts at or after `begin`), read from the source.
void read_last_line(Channel& in, std::uint64_t begin, std::uint64_t end, ByteString& last) {
  const std::uint64_t from = end - std::min<std::uint64_t>(end - begin, byte_string_limit + 2);
  const std::size_t n = std::size_t(end - from);
  host::DosError e = host::DosError::none;
  if (host::file_read_at(in.handle, in.buffer.data(), n, from, e) != long(n))
    raise_transfer_failure(in, e == host::DosError::none ? host::DosError::io_error : e);
  std::size_t start = n - 2;
  while (start > 0 && in.buffer[start - 1] != ascii::lf) --start;
  last.assign(reinterpret_cast<const char*>(in.buffer.data()) + start, n - 2 - start);
}

// Where a piece that may end at `limit` does end: after the last line end
// in the stretch before it.  Every LF in a stretch of plain lines ends a
// line, and no plain line is longer than a string and its CR LF.
std::uint64_t piece_end(Channel& in, std::uint64_t begin, std::uint64_t limit) {
  const std::uint64_t from = limit - std::min<std::uint64_t>(limit - begin, byte_string_limit + 2);
  const std::size_t n = std::size_t(limit - from);
  host::DosError e = host::DosError::none;
  if (host::file_read_at(in.handle, in.buffer.data(), n, from, e) != long(n))
    raise_transfer_failure(in, e == host::DosError::none ? host::DosError::io_error : e);
  std::size_t k = n;
  while (k > 0 && in.buffer[k - 1] != ascii::lf) --k;
  return k == 0 ? limit : from + k;
}

// Moves the plain lines between checkpoints i and j of the source read by
// `in` to `out` inside the host, in pieces with the watcher's requests
// taken between them, and leaves `in` reading after them.
void move_stretch(Channel& in, Channel& out, std::size_t i, std::size_t j, ByteString& last) {
  const std::uint64_t begin = plan.points[i].offset, end = plan.points[j].offset;
  files.current_channel = nullptr;
  for (std::uint64_t at = begin; at < end;) {
    if (at != begin) statement();
    const std::uint64_t stop = end - at <= files.copy_plan_piece ? end : piece_end(in, at, at + files.copy_plan_piece);
    write_whole_lines_from(out, in, at, std::size_t(stop - at), in.buffer.data(), in.buffer.size());
    // A copy prints nothing: the progress line it printed last is drawn
    // once the display's batching lets it.
    refresh_pending();
    at = stop;
  }
  read_last_line(in, begin, end, last);
  // The input reads on after the stretch, or stands at the end of the data.
  in.fill = in.next = 0;
  in.read_position = end;
  if (j + 1 == plan.points.size()) {
    in.more_input = false;
  } else if (!host::file_seek(in.handle, end)) {
    raise_transfer_failure(in, host::DosError::io_error);
  }
}

}  // namespace

std::uint64_t copy_lines(ChannelNumber from, ChannelNumber to, std::uint64_t count, ByteString& line,
                         const LineSteps& steps) {
  // Where the source was counted: the stretches of plain lines move inside
  // the host, and the plan says how far the usual way goes before one.
  Channel* in = find_channel(from);
  Channel* out = find_channel(to);
  std::uint64_t at_line = 0;
  const bool planned = in != nullptr && out != nullptr && out->device == DeviceKind::disk &&
                       out->mode == OpenMode::output && out->regular_file && !out->char_device &&
                       !out->console_device && reader_at(*in, at_line);
  const std::uint64_t last_line = count == to_the_end ? to_the_end : at_line + count;
  std::uint64_t copied = 0;
  for (;;) {
    statement();
    if (copied == count) break;
    // A run is written by the copy's write.
    step_at(steps.write);
    std::uint64_t most = count - copied;
    if (planned) {
      const std::uint64_t here = at_line + copied;
      const std::size_t i = checkpoint_from(here);
      if (i < plan.points.size() && plan.points[i].line == here && out->column == 0) {
        const std::size_t j = plain_stretch_end(i, last_line);
        if (j > i) {
          move_stretch(*in, *out, i, j, line);
          copied += plan.points[j].line - here;
          continue;
        }
      }
      // The usual way up to the next checkpoint, where a stretch may start.
      if (i < plan.points.size() && plan.points[i].line > here) most = std::min(most, plan.points[i].line - here);
    }
    if (const std::uint64_t moved = move_buffered_lines(from, to, most, line)) {
      copied += moved;
      continue;
    }
    if (!read_one(from, count, line, steps)) break;
    statement();
    step_at(steps.write);
    write_line(to, line, line_end_read());
    ++copied;
  }
  if (planned) {
    plan.reader_line = at_line + copied;
    plan.reader_offset = position_of(*in);
  }
  return copied;
}

std::uint64_t count_lines(ChannelNumber from, std::uint64_t count, ByteString& line, const LineSteps& steps,
                          const CountedLines& counted) {
  // A count of a whole source leaves the copying plan.
  if (count == to_the_end) start_plan(from);
  std::uint64_t read = 0;
  for (;;) {
    statement();
    if (read == count) break;
    // Runs stop at the plan's next checkpoint, so that checkpoints stand
    // at their spacing whatever the size of the reads.
    const std::uint64_t most = plan.counting ? std::min(count - read, plan.next_line - read) : count - read;
    std::uint64_t n = pass_buffered_lines(from, most, line);
    bool plain = true;
    if (n == 0) {
      if (!read_one(from, count, line, steps)) break;
      n = 1;
      plain = plan.counting && find_channel(from)->last_line_plain;
    }
    read += n;
    if (plan.counting) plan_counted(*find_channel(from), read, plain);
    if (counted) counted(n);
  }
  if (plan.counting) end_plan(find_channel(from), read);
  return read;
}

void use_line_runs(bool on) { files.line_runs = on; }

void use_copy_plan(bool on, std::uint64_t spacing, std::size_t piece) {
  files.copy_plan_on = on;
  files.copy_plan_spacing = spacing;
  files.copy_plan_piece = piece;
}

}  // namespace splarn
