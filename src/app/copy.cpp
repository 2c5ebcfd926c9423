// The copy loop shared by the cut and the rebuild.  It relies on the end
// test, not on a count: it copies whatever the input still holds.
#include "app/copy.hpp"

#include "app/flow.hpp"
#include "files/read.hpp"
#include "files/transfer.hpp"
#include "files/write.hpp"

namespace splarn {

void copy_to_end(ChannelNumber from, ChannelNumber to, const CopySites& sites) {
  for (;;) {
    // The whole lines already read are moved as one: their blocks are
    // written by this loop's write.
    statement();
    call_site(sites.write);
    if (move_buffered_lines(from, to, ~std::uint64_t(0), flow.line_text) > 0) continue;
    statement();
    call_site(sites.at_end);
    if (at_end(from) == -1) break;
    statement();
    call_site(sites.select);
    select_input(from);
    call_site(sites.read);
    read_line(flow.line_text);
    statement();
    call_site(sites.write);
    write_line(to, flow.line_text);
  }
}

}  // namespace splarn
