// Lines taken whole from an input channel's buffer.
//
// The buffer holds bytes [next, fill) not yet read; a run of plain lines at
// its front is what read_line would return line after line, each read
// leaving `next` just after its LF.  Taking the run is moving `next` past
// it (and, for a move, handing its bytes to the output channel's writer).
#include "files/transfer.hpp"

#include "console/console.hpp"
#include "files/line_scan.hpp"
#include "files/write.hpp"

namespace splarn {

namespace {

bool runs_on = true;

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
  const PlainRun run = scan_plain_lines(p, ch.buffer.data() + ch.fill, most);
  if (run.lines > 0)
    last.assign(reinterpret_cast<const char*>(p) + run.last_start, run.bytes - run.last_start - 2);
  return run;
}

}  // namespace

std::uint64_t pass_buffered_lines(ChannelNumber from, std::uint64_t most, ByteString& last) {
  Channel* in = buffered_source(from);
  if (in == nullptr) return 0;
  const PlainRun run = front_run(*in, most, last);
  in->next += std::uint32_t(run.bytes);
  current_channel = nullptr;
  return run.lines;
}

std::uint64_t move_buffered_lines(ChannelNumber from, ChannelNumber to, std::uint64_t most, ByteString& last) {
  Channel* in = buffered_source(from);
  if (in == nullptr) return 0;
  Channel* out = find_channel(to);
  if (out == nullptr || out->device != DeviceKind::disk || out->mode != OpenMode::output || out->char_device ||
      out->console_device || !out->regular_file || out->column != 0)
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

void use_line_runs(bool on) { runs_on = on; }

}  // namespace splarn
