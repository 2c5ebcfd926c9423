// The part-file header: the four lines that begin every file the program
// writes, and that the rebuild drops from each part file it reads.
//
// Layout in a file (231 bytes): 80 "=" CR LF, the creator line (63 bytes)
// CR LF, 80 "=" CR LF, CR LF.  The header carries nothing specific to a
// part, so both parts of a cut and a rebuilt file carry the same one.
#pragma once

#include <string_view>

#include "files/channel.hpp"

namespace splarn {

inline constexpr std::string_view header_separator =
    "================================================================================";
inline constexpr std::string_view header_creator_line =
    "SPLARN 1.0 part file - the rebuild drops these first four lines";

// Writes the four header lines to a channel open for output.
void write_part_header(ChannelNumber channel);
// Reads the first four lines of a channel open for input and drops them,
// whatever they hold; fewer than four raises "Input past end of file".
void skip_part_header(ChannelNumber channel);

}  // namespace splarn
