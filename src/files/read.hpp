// Reading lines and fields from the current channel, and the end test.
#pragma once

#include "files/channel.hpp"

namespace splarn {

// Reads one line from current_channel (keyboard line entry when none is
// current) and clears current_channel.
void read_line(ByteString& into);
// Reads one field from current_channel; end_input ends the step.
void read_field(ByteString& into);
void end_input();
// -1 when no more data can be read from the channel, else 0.
std::int16_t at_end(ChannelNumber number);

}  // namespace splarn
