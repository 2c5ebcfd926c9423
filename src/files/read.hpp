// Reading lines and fields from the current channel, and the end test.
//
// Every read goes through one byte reader per channel (read_byte), which
// owns the channel's buffer and the end-of-data rule: on a disk channel that
// is not a character device the first 1Ah byte is the end, stays unread, and
// clears more_input for good.  A line is gathered by scanning the buffer for
// the next byte that the line rules care about (CR, LF, NUL, 1Ah) and
// appending the runs between them whole.
//
// With Linux line ends (host/line_ends.hpp) a disk channel's line ends at a
// line feed alone, a carriage return just before it belonging to the line
// end; every other byte, 1Ah and NUL included, is data, and only the host's
// empty answer ends the data.  A field then ends at a line feed as well as
// at a carriage return (CR LF is one end).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/line_entry.hpp"
#include "files/channel.hpp"

namespace splarn {

// Reads one line from current_channel and clears current_channel.  With no
// channel current it is keyboard line entry with `prompt` and `flags`; with
// a channel current both are ignored (the program passes "" and 1).
void read_line(ByteString& into, std::string_view prompt = "", std::uint16_t flags = entry_base);
// The line end of the line that read_line last returned from a channel: CR
// LF under the program's own rules; with Linux line ends the end it had (a
// line from a named device: LF).  A copy writes the line with it.
LineEnd line_end_read();
// Reads one field from current_channel; end_input ends the step.
void read_field(ByteString& into);
void end_input();
// -1 when no more data can be read from the channel, else 0.
std::int16_t at_end(ChannelNumber number);

// The byte reader under the read steps (exposed for their tests).
// read_byte: the next byte (0..255), or -1 at the end of the data.
// unread_byte: the byte last returned is returned again by the next read.
int read_byte(Channel& ch);
void unread_byte(Channel& ch);

// The value a field takes from its raw item (the second stage of a field
// read): leading blanks, tabs and LFs passed over; a quoted value up to the
// next quote; otherwise up to a comma with trailing blanks removed.
ByteString field_value(std::string_view raw);

}  // namespace splarn
