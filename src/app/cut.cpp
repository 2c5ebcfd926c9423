// The cut: count the lines of the source, then copy the first share of them
// to part one and the rest to part two, each part behind the part-file
// header.  The source is read twice, one line in memory at a time.
//
// The line count and the part-one share are exact 64-bit counts, so a
// source of any length is cut in two without loss: part one gets the
// nearest integer to half the lines (a half going to the even neighbour)
// and part two the rest.  The screen shows the count and the half in
// single precision, the number format of every figure SPLARN displays, so
// that a count looks the same whatever its size.
#include "app/flow.hpp"
#include "app/header.hpp"
#include "app/sites.hpp"
#include "console/console.hpp"
#include "console/number.hpp"
#include "console/pause.hpp"
#include "files/channel.hpp"
#include "files/transfer.hpp"
#include "files/write.hpp"

namespace splarn {

namespace {

constexpr ChannelNumber source_channel = 2;
constexpr ChannelNumber part_one_channel = 3;
constexpr ChannelNumber part_two_channel = 4;

struct ProgressSites {
  site::Site locate, print[5];
};

// "Outputing part one of <source> to <part>..." on row 11.  "Outputing" is
// the program's own spelling, byte for byte as users and their scripts see
// it: not to be corrected.
void show_output_line(const char* which, const ByteString& part, const ProgressSites& s) {
  call_site(s.locate);
  locate(11, 1);
  call_site(s.print[0]);
  print_text(which);
  call_site(s.print[1]);
  print_text(flow.source_name);
  call_site(s.print[2]);
  print_text(" to ");
  call_site(s.print[3]);
  print_text(part);
  call_site(s.print[4]);
  print_line("...");
}

// One line counted: the count stepped and rewritten at row 12, column 16.
void show_counted_line(RunningCount& count) {
  statement();
  call_site(site::count_locate);
  locate(12, 16);
  statement();
  count.step();
  flow.line_count = count.value();
  statement();
  call_site(site::count_print);
  print_count_line(count);
}

// The counts of `lines` lines just read, shown as one print each would
// show them; on redirected output, and on the screen while the counts keep
// their fixed form, the run's counts go out in one piece.
void show_counted_lines(RunningCount& count, std::uint64_t lines) {
  if (lines > 1) {
    statement();
    call_site(site::count_locate);
    if (print_count_lines(count, lines, 12, 16)) {
      flow.line_count = count.value();
      call_site(site::count_print);
      return;
    }
  }
  for (; lines > 0; --lines) show_counted_line(count);
}

// The counting pass: every line read is counted and the count rewritten at
// row 12, column 16.
void count_source() {
  statement();
  call_site(site::count_clear);
  clear_view();

  statement();
  call_site(site::count_locate_title);
  locate(11, 1);
  call_site(site::count_print_title);
  print_text("Counting lines in ");
  call_site(site::count_print_source);
  print_line(flow.source_name);

  statement();
  call_site(site::count_print_label);
  print_line("Lines Counted:");

  statement();
  call_site(site::count_open_source);
  open_channel(flow.source_name, source_channel, OpenMode::input);

  // The count's display text is kept beside it and stepped with it.
  RunningCount count(flow.line_count);
  count_lines(source_channel, to_the_end, flow.count_line,
              count_steps(site::count_at_end, site::count_select, site::count_read),
              [&](std::uint64_t lines) { show_counted_lines(count, lines); });
}

// The half: "Lines per new file:" at row 13, then a two-second pause.
void show_half() {
  statement();
  flow.half_count = shown_half(flow.line_count);

  statement();
  call_site(site::half_locate_label);
  locate(13, 1);
  call_site(site::half_print_label);
  print_line("Lines per new file:");

  statement();
  call_site(site::half_locate_value);
  locate(13, 21);
  call_site(site::half_print_value);
  print_number_line(flow.half_count);

  statement();
  call_site(site::half_pause);
  pause_seconds(2);
}

// Part one: the header and the first part_one_share lines of the source,
// read again from its start.
void write_part_one() {
  // Part one is created while the source is still open, so a part name that
  // is the source's is refused before anything is written.
  statement();
  call_site(site::one_open);
  open_channel(flow.part_one_name, part_one_channel, OpenMode::output);

  statement();
  call_site(site::one_clear);
  clear_view();
  statement();
  call_site(site::one_close_source);
  close_channels({source_channel});

  statement();
  call_site(site::one_reopen_source);
  open_channel(flow.source_name, source_channel, OpenMode::input);

  static constexpr ProgressSites one_sites = {
      site::one_locate, {site::one_print_1, site::one_print_2, site::one_print_3, site::one_print_4, site::one_print_5}};
  statement();
  show_output_line("Outputing part one of ", flow.part_one_name, one_sites);

  statement();
  call_site(site::one_header);
  write_part_header(part_one_channel);

  statement();
  flow.part_one_lines = part_one_share(flow.line_count);

  // The copy relies on the count, not on the end test: a source that became
  // shorter since the counting pass fails here with "Input past end of file".
  statement();
  flow.line_index = 1;
  flow.line_index += copy_lines(source_channel, part_one_channel, flow.part_one_lines, flow.line_text,
                                line_steps(site::one_select, site::one_read, site::one_write));
}

// Part two: the header and every line the source still holds.
void write_part_two() {
  statement();
  call_site(site::two_open);
  open_channel(flow.part_two_name, part_two_channel, OpenMode::output);

  static constexpr ProgressSites two_sites = {
      site::two_locate, {site::two_print_1, site::two_print_2, site::two_print_3, site::two_print_4, site::two_print_5}};
  statement();
  call_site(site::two_clear);
  clear_view();
  statement();
  show_output_line("Outputing part two of ", flow.part_two_name, two_sites);

  statement();
  call_site(site::two_header);
  write_part_header(part_two_channel);

  copy_lines(source_channel, part_two_channel, to_the_end, flow.line_text,
             line_steps(site::two_at_end, site::two_select, site::two_read, site::two_write));
}

}  // namespace

void cut_document() {
  count_source();
  show_half();
  write_part_one();
  write_part_two();
  statement();
  show_completion(CompletionForm::cut);
}

}  // namespace splarn
