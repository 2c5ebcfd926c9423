// The part-file header, written and skipped.  Each of the four lines is one
// statement of the flow, so each starts at the statement hook; the caller
// has recorded the location of its call.
#include "app/header.hpp"

#include "files/transfer.hpp"
#include "files/write.hpp"
#include "runtime/break.hpp"

namespace splarn {

static_assert(header_separator.size() == 80);
static_assert(header_creator_line.size() == 63);

void write_part_header(ChannelNumber channel) {
  statement();
  write_line(channel, header_separator);
  statement();
  write_line(channel, header_creator_line);
  statement();
  write_line(channel, header_separator);
  statement();
  write_line(channel, "");
}

void skip_part_header(ChannelNumber channel) {
  ByteString header_line;  // read and discarded
  count_lines(channel, 4, header_line, LineSteps{});
}

}  // namespace splarn
