// Writing lines to channels.
#pragma once

#include "files/channel.hpp"

namespace splarn {

// select_output(number) then print_line(text) on that channel.
void write_line(ChannelNumber number, std::string_view text);
// Writes the buffered bytes, first carrying out a pending truncation.
void flush_channel(Channel& ch);

}  // namespace splarn
