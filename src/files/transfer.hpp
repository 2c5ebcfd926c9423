// Lines taken from an input channel: copied to an output channel, or
// counted, as the flow's statements would read and write them one at a
// time, with the same outcome down to the byte, the error and its call
// site.
//
// Both operations choose the way themselves: a run of whole plain lines
// (see line_scan.hpp) already in the input's buffer is taken as one block
// of bytes, every other line is read (and written) on its own.  Only lines
// already in the buffer are taken whole, so every host read (and its
// failure) stays with read_line at its own call site; only between regular
// disk files (a pipe, a device or the console on either side goes line by
// line), and only while the output stands at the start of a line, so that
// the fit rule cannot apply.
#pragma once

#include <cstdint>
#include <functional>

#include "files/channel.hpp"

namespace splarn {

// The call sites of the statements of one copy or count, one per service
// call; 0 leaves the location as the caller recorded it.
struct LineSteps {
  std::uint16_t at_end = 0, select = 0, read = 0, write = 0;
};

// A count that means: until the end test finds the input at its end.
constexpr std::uint64_t to_the_end = ~std::uint64_t(0);

// Copies `count` lines of `from` to `to`, or every line still to come when
// count is to_the_end, as these statements line after line (each begins
// at the statement hook):
//   (to the end only) at_end(from), and the copy ends when it is -1;
//   select_input(from), read_line(line);
//   write_line(to, line).
// A counted copy relies on its count, not on the end test: an input that
// ends first fails with "Input past end of file".  The lines of a run are
// written at the write call site, the blocks they fill in one host write;
// `line` is left with the last line copied.  The lines copied.
std::uint64_t copy_lines(ChannelNumber from, ChannelNumber to, std::uint64_t count, ByteString& line,
                         const LineSteps& steps);

// Reads `count` lines of `from`, or to the end, as copy_lines does without
// the write, and passes them over.  After each stretch of lines read,
// `counted(n)` with the n lines of the stretch (at least one; `line` holds
// the last of them): n lines read one by one would each have been followed
// by what the caller does for one.  The lines read.
using CountedLines = std::function<void(std::uint64_t lines)>;
std::uint64_t count_lines(ChannelNumber from, std::uint64_t count, ByteString& line, const LineSteps& steps,
                          const CountedLines& counted = {});

// Off: both operations read and write every line the plain way (the tests
// compare the two ways).  On from the start.
void use_line_runs(bool on);

// The copying plan that a count of a whole source leaves for the copies
// that read it again: on or off (on from the start), a checkpoint every
// `spacing` lines at first, and moves of at most `piece` bytes between the
// watcher's requests (16384 lines and 4 MiB in the program; the tests use
// smaller ones).
void use_copy_plan(bool on, std::uint64_t spacing = 16384, std::size_t piece = std::size_t(4) << 20);

}  // namespace splarn
