// The copy of what is left of an input channel, line by line, to an output
// channel: the body of the cut's part two and of both parts of a rebuild.
#pragma once

#include "app/sites.hpp"
#include "files/channel.hpp"

namespace splarn {

// The call sites of one copy loop, one per service call of its statements.
struct CopySites {
  site::Site at_end, select, read, write;
};

// Until the end test finds `from` at its end: one statement tests it, one
// reads a line into flow.line_text, one writes it to `to`.  One line in
// memory at a time.
void copy_to_end(ChannelNumber from, ChannelNumber to, const CopySites& sites);

}  // namespace splarn
