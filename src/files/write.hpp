// Writing lines to channels.
#pragma once

#include "files/channel.hpp"

namespace splarn {

// select_output(number) then print_line(text) on that channel.  On a disk
// channel the line ends in CR LF; with Linux line ends it ends in `end`
// (by default LF), and a line without an end gets a LF only when another
// line follows it into the channel.
void write_line(ChannelNumber number, std::string_view text, LineEnd end);
inline void write_line(ChannelNumber number, std::string_view text) {
  write_line(number, text, standard_line_end());
}
// Writes n bytes of whole lines, each already ending in its line end, to a disk
// channel of a regular file, as write_line would have written them line by
// line (the same blocks written, the same bytes left pending, the same
// failures at the same call site); the blocks that fill go out in one host
// write.
void write_whole_lines(Channel& ch, const std::uint8_t* bytes, std::size_t n);
// write_whole_lines for n bytes of whole lines that stand in the regular
// file of input channel `from` at offset `at`: the same blocks written and
// the same bytes left pending, the whole blocks moved inside the host
// (scratch: scratch_n bytes for the host to copy through where it must)
// and the rest read into the channel's buffer.  A source that cannot be
// read there fails as the source's read.
void write_whole_lines_from(Channel& ch, const Channel& from, std::uint64_t at, std::size_t n, void* scratch,
                            std::size_t scratch_n);
// Writes the buffered bytes, first carrying out a pending truncation (and
// writing out whatever the host gathered before them).
void flush_channel(Channel& ch);

// Writes out the blocks that the host file layer has gathered (write-behind).
// When that write fails, the failure is raised as the failure of the block
// that holds the first byte not written, at that block's call site, with
// the channel as that block's failure left it.  Called before every wait,
// open, close, truncation, output and end, and before a read of the file.
void settle_writes();

}  // namespace splarn
