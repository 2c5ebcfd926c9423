// Writing lines to channels.
#pragma once

#include "files/channel.hpp"

namespace splarn {

// select_output(number) then print_line(text) on that channel.
void write_line(ChannelNumber number, std::string_view text);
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
