// The title panel: a double-line frame over rows 1 to 9 with a diagonal gap,
// the program's name in block letters, the version and the credit line.
#include <string_view>

#include "app/flow.hpp"
#include "app/sites.hpp"
#include "console/console.hpp"

namespace splarn {

namespace {

// The nine frame rows, 80 bytes each.  Rows 2 to 8 carry a single line with
// a two-column gap that steps three columns left per row.
ByteString frame_row(int row) {
  ByteString s;
  if (row == 1) {
    s += '\xC9';
    s.append(56, '\xCD');
    s += '\xD1';
    s.append(21, '\xCD');
    s += '\xBB';
  } else if (row == 9) {
    s += '\xC8';
    s.append(35, '\xCD');
    s += '\xCF';
    s.append(42, '\xCD');
    s += '\xBC';
  } else {
    int a = 53 - 3 * (row - 2);
    int b = 21 + 3 * (row - 2);
    s += '\xBA';
    s.append(std::size_t(a), '\xC4');
    s += '\xBF';
    s.append(2, ' ');
    s += '\xC0';
    s.append(std::size_t(b), '\xC4');
    s += '\xBA';
  }
  return s;
}

// The logo drawn in a readable pattern: '#' full block, '^' upper half,
// '_' lower half, ' ' blank.  Each letter is six columns wide, two blank
// columns apart; trailing blanks are part of the stored rows.
constexpr std::string_view logo_pattern[3] = {
    "#^^^^^  #^^^^#  #       #^^^^#  #^^^^#  #_   #     ",
    "^^^^^#  #^^^^^  #       #^^^^#  #^^^#^  # ^_ #  ",
    "^^^^^^  ^       ^^^^^^  ^    ^  ^    ^  ^   ^^  ",
};

ByteString decode_logo(std::string_view pattern) {
  ByteString s;
  for (char c : pattern) {
    switch (c) {
      case '#': s += '\xDB'; break;
      case '^': s += '\xDF'; break;
      case '_': s += '\xDC'; break;
      default: s += ' '; break;
    }
  }
  return s;
}

}  // namespace

const char credit_line[] = "Text cutter and rebuilder";

const std::array<ByteString, 3>& logo_rows() {
  static const std::array<ByteString, 3> rows = {decode_logo(logo_pattern[0]), decode_logo(logo_pattern[1]),
                                                 decode_logo(logo_pattern[2])};
  return rows;
}

void draw_title_panel() {
  static constexpr site::Site frame_sites[9] = {site::frame_row_1, site::frame_row_2, site::frame_row_3,
                                                site::frame_row_4, site::frame_row_5, site::frame_row_6,
                                                site::frame_row_7, site::frame_row_8, site::frame_row_9};
  statement();
  call_site(site::frame_colours);
  set_colours(14, 1);
  for (int row = 1; row <= 9; ++row) {
    statement();
    call_site(frame_sites[row - 1]);
    print_line(frame_row(row));
  }

  const auto& logo = logo_rows();
  statement();
  call_site(site::logo_colours);
  set_colours(10, 1);
  statement();
  call_site(site::logo_locate_1);
  locate(3, 15);
  statement();
  call_site(site::logo_print_1);
  print_line(logo[0]);
  statement();
  call_site(site::logo_locate_2);
  locate(4, 15);
  statement();
  call_site(site::logo_print_2);
  print_line(logo[1]);
  statement();
  call_site(site::logo_locate_3);
  locate(5, 15);
  statement();
  call_site(site::logo_print_3);
  print_line(logo[2]);

  statement();
  call_site(site::version_colours);
  set_colours(11, 1);
  statement();
  call_site(site::version_locate);
  locate(6, 10);
  statement();
  call_site(site::version_print);
  print_line("VERSION 1.0");

  statement();
  call_site(site::credit_colours);
  set_colours(12, 1);
  statement();
  call_site(site::credit_locate);
  locate(7, 45);
  statement();
  call_site(site::credit_print);
  print_line(credit_line);
}

}  // namespace splarn
