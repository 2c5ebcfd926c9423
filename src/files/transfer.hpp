// Lines taken whole from an input channel's buffer: counted and passed
// over, or moved to an output channel, as many at a time as the buffer
// holds, with the same outcome as reading and writing them one by one.
//
// Only plain lines qualify (see line_scan.hpp), only lines already in the
// buffer (no host read is made here, so a read failure is always raised by
// the line reader at its own call site), and only between regular disk
// files: a pipe, a device or the console on either side gets 0 and goes the
// plain way, line by line.  The output channel must stand at the start of a
// line (column 0) so that the fit rule cannot apply.
#pragma once

#include <cstdint>

#include "files/channel.hpp"

namespace splarn {

// Passes over at most `most` whole plain lines buffered in `from`; the last
// of them is left in `last`.  The count taken (0: read the next line the
// plain way).
std::uint64_t pass_buffered_lines(ChannelNumber from, std::uint64_t most, ByteString& last);

// Moves at most `most` whole plain lines buffered in `from` to `to`, as
// write_line would write them one by one: the blocks they fill are written
// (the channel's own block and the whole blocks after it, straight from the
// input's buffer, in one host write), and what is not yet due stays in the
// channel's buffer.  A failed write is raised here, as the failure of
// the block that holds the first byte not written, at the caller's call
// site.  The last line moved is left in `last`.  The count moved.
std::uint64_t move_buffered_lines(ChannelNumber from, ChannelNumber to, std::uint64_t most, ByteString& last);

// Off: both calls take nothing and every line goes the plain way (the tests
// compare the two ways).  On from the start.
void use_line_runs(bool on);

}  // namespace splarn
