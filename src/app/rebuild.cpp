// The rebuild: the part-file header, then every line of part one after its
// first four, then every line of part two after its first four.  Each input
// is read once, one line in memory at a time.
#include "app/flow.hpp"
#include "app/header.hpp"
#include "app/sites.hpp"
#include "console/console.hpp"
#include "files/channel.hpp"
#include "files/transfer.hpp"

namespace splarn {

namespace {

constexpr ChannelNumber part_one_channel = 2;
constexpr ChannelNumber part_two_channel = 3;
constexpr ChannelNumber rebuilt_channel = 4;

}  // namespace

void rebuild_document() {
  statement();
  call_site(site::rebuild_clear);
  clear_view();

  // On the top row of the work area, where the clear left the cursor.
  statement();
  call_site(site::rebuild_print_1);
  print_text("Rebuilding ");
  call_site(site::rebuild_print_2);
  print_text(flow.rebuilt_name);
  call_site(site::rebuild_print_3);
  print_line("...");

  statement();
  call_site(site::rebuild_open_one);
  open_channel(flow.part_one_name, part_one_channel, OpenMode::input);
  statement();
  call_site(site::rebuild_open_two);
  open_channel(flow.part_two_name, part_two_channel, OpenMode::input);
  // Created only once both parts are open: a rebuilt name that is one of
  // them is refused before anything changes.
  statement();
  call_site(site::rebuild_open_out);
  open_channel(flow.rebuilt_name, rebuilt_channel, OpenMode::output);

  statement();
  call_site(site::rebuild_header);
  write_part_header(rebuilt_channel);

  statement();
  call_site(site::rebuild_skip_one);
  skip_part_header(part_one_channel);
  copy_lines(part_one_channel, rebuilt_channel, to_the_end, flow.line_text,
             line_steps(site::rebuild_one_at_end, site::rebuild_one_select, site::rebuild_one_read,
                        site::rebuild_one_write));

  statement();
  call_site(site::rebuild_skip_two);
  skip_part_header(part_two_channel);
  copy_lines(part_two_channel, rebuilt_channel, to_the_end, flow.line_text,
             line_steps(site::rebuild_two_at_end, site::rebuild_two_select, site::rebuild_two_read,
                        site::rebuild_two_write));

  statement();
  show_completion(CompletionForm::rebuild);
}

}  // namespace splarn
