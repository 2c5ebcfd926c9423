// The flow in memory: the title panel cell by cell, the mode chosen from
// the command tail, the split rule beyond what a test file can hold, and
// the call-site table the error report relies on.
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/flow.hpp"
#include "app/sites.hpp"
#include "console/console.hpp"
#include "console/number.hpp"
#include "runtime/command_tail.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

// Rows 1 to 9 as the title panel must leave them, built from the frame's
// composition table and the fixed texts.
struct Expected {
  // Both grids start as zero bytes, and put writes neither a zero glyph nor a zero attribute for
  // the panel. The frame rows therefore have to fill all 80 columns of the nine rows, or a missed
  // cell would be compared as zero.
  std::array<std::array<std::uint8_t, 80>, 9> ch{};
  std::array<std::array<std::uint8_t, 80>, 9> attr{};
  // Row and column count from 1 as on the screen, hence the -1 in each index. A later call
  // overwrites both glyph and attribute of an earlier one, which lets the panel be built in
  // layers. The text is not clipped: col - 1 plus its length must not exceed 80.
  void put(int row, int col, std::string_view text, std::uint8_t a) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      ch[row - 1][col - 1 + i] = std::uint8_t(text[i]);
      attr[row - 1][col - 1 + i] = a;
    }
  }
};

// n must not be negative, since the conversion to std::size_t would turn it into a huge length.
std::string repeat(char c, int n) { return std::string(std::size_t(n), c); }

// The logo as it must look, drawn here with the glyphs a terminal shows
// (full block, upper half, lower half; blanks count, trailing ones too),
// turned into the code page 437 bytes of the cells.
const char* const logo_picture[3] = {
    "█▀▀▀▀▀  █▀▀▀▀█  █       "
    "█▀▀▀▀█  █▀▀▀▀█  █▄   █     ",
    "▀▀▀▀▀█  █▀▀▀▀▀  █       "
    "█▀▀▀▀█  █▀▀▀█▀  █ ▀▄ █  ",
    "▀▀▀▀▀▀  ▀       ▀▀▀▀▀▀  "
    "▀    ▀  ▀    ▀  ▀   ▀▀  ",
};

// Walks the UTF-8 picture, where a blank takes one byte and a block glyph three. Either one adds a
// single byte to the result, so its length is the number of cells: 51 for row 0 and 48 for rows 1
// and 2.
std::string logo_row(int i) {
  const std::string_view picture = logo_picture[i];
  std::string bytes;
  for (std::size_t at = 0; at < picture.size();) {
    if (picture[at] == ' ') {
      bytes += ' ';
      ++at;
      continue;
    }
    // The fixed step of three holds only while the picture contains nothing but blanks and
    // three-byte glyphs; a character of another width would put the walk out of step.
    const std::string_view glyph = picture.substr(at, 3);
    // The whole three-byte sequence is compared because the block glyphs share their leading
    // bytes. A glyph that is none of the three named becomes DD.
    bytes += glyph == "█" ? '\xDB' : glyph == "▀" ? '\xDF' : glyph == "▄" ? '\xDC' : '\xDD';
    at += 3;
  }
  return bytes;
}

// Paints in layers, the frame first and the texts over it. In row 3, for example, the logo covers
// columns 15 to 65 and so hides the frame's corners at columns 52 and 55.
Expected expected_panel() {
  Expected e;
  // The pieces add up to 1 + 56 + 1 + 21 + 1 = 80 columns, with the tee in column 58. The
  // attribute holds the background in its high digit and the foreground in its low one, so 0x1E is
  // 14 on 1.
  e.put(1, 1, "\xC9" + repeat('\xCD', 56) + "\xD1" + repeat('\xCD', 21) + "\xBB", 0x1E);
  // Lengths of the left and right runs in rows 2 to 8. Each pair sums to 74, which makes 80 with
  // two side bars, two corners and two blanks. Moving 3 from a to b per row shifts the gap three
  // columns left: the corners stand at 55 and 58 in row 2, and at 37 and 40 in row 8.
  const int ab[7][2] = {{53, 21}, {50, 24}, {47, 27}, {44, 30}, {41, 33}, {38, 36}, {35, 39}};
  for (int r = 2; r <= 8; ++r) {
    auto [a, b] = ab[r - 2];
    e.put(r, 1, "\xBA" + repeat('\xC4', a) + "\xBF  \xC0" + repeat('\xC4', b) + "\xBA", 0x1E);
  }
  // 1 + 35 columns precede the tee, which puts it in column 37, under the left corner of row 8.
  e.put(9, 1, "\xC8" + repeat('\xCD', 35) + "\xCF" + repeat('\xCD', 42) + "\xBC", 0x1E);
  // Has to come after the frame rows, which would otherwise overwrite it. The blanks of the logo
  // count as well: they replace the frame's lines and carry 0x1A instead of 0x1E.
  for (int i = 0; i < 3; ++i) e.put(3 + i, 15, logo_row(i), 0x1A);
  e.put(6, 10, "VERSION 1.0", 0x1B);
  // In row 7 the right corner is in column 43, so these 25 characters fill columns 45 to 69 of the
  // right run.
  e.put(7, 45, "Text cutter and rebuilder", 0x1C);
  return e;
}

class TitlePanel : public ::testing::Test {
 protected:
  // Runs before each test, so each one starts from a cleared view on its own display. The console
  // has to be attached before clear_view, because the clearing is what gives the rows below the
  // panel the blank cells the first test expects.
  void SetUp() override {
    test::reset_watcher();
    init_console(&display, &sink, false);
    clear_view();
  }
  // Members rather than locals of SetUp, because init_console is given their addresses and the
  // test bodies still draw through them after SetUp has returned.
  host::MemoryDisplay display;
  test::StringSink sink;
};

TEST_F(TitlePanel, RowsOneToNineCellByCell) {
  draw_title_panel();
  Expected e = expected_panel();
  for (int r = 1; r <= 9; ++r)
    for (int c = 1; c <= 80; ++c) {
      // The console counts rows and columns from 1 and the expected grids from 0. ASSERT stops at
      // the first wrong cell, so a panel shifted by one column gives one message instead of
      // hundreds.
      const host::Cell& cell = console.cells.at(r, c);
      ASSERT_EQ(cell.ch, e.ch[r - 1][c - 1]) << "row " << r << " column " << c;
      ASSERT_EQ(cell.attr, e.attr[r - 1][c - 1]) << "row " << r << " column " << c;
    }
  // Nothing below the panel was touched.
  for (int r = 10; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(console.cells.at(r, c), (host::Cell{' ', 0x07})) << r << "," << c;
  // The credit line was the last print: the cursor is at the start of row 8
  // and its colours are still current.
  EXPECT_EQ(console.cells.cursor_row, 8);
  // The credit text is in row 7, so row 8, column 1 means that its print ended the line. Colours
  // 12 on 1 are the two digits of its attribute 0x1C.
  EXPECT_EQ(console.cells.cursor_column, 1);
  EXPECT_EQ(console.colours.foreground, 12);
  EXPECT_EQ(console.colours.background, 1);
  // Drawing goes to the display's cells alone; no byte of the panel may reach the sink.
  EXPECT_EQ(sink.data, "");
}

// Checks a few landmarks with literal numbers, independent of expected_panel, so a mistake made
// alike in the panel and in that builder still shows.
TEST_F(TitlePanel, FrameGapAndLogoShape) {
  draw_title_panel();
  // The gap runs from the top edge to the bottom edge: the tee of row 1
  // stands above the corner of row 2, the tee of row 9 below that of row 8.
  EXPECT_EQ(console.cells.at(1, 58).ch, 0xD1);
  // Row 2 has its side bar in column 1, a run of 53 up to column 54, the corner in 55, two blanks,
  // and this corner in 58.
  EXPECT_EQ(console.cells.at(2, 58).ch, 0xC0);
  EXPECT_EQ(console.cells.at(2, 55).ch, 0xBF);
  EXPECT_EQ(console.cells.at(8, 37).ch, 0xBF);
  EXPECT_EQ(console.cells.at(9, 37).ch, 0xCF);
  // Row 0 is three cells longer than the others because of its trailing blanks, which are printed
  // too and so belong to the length.
  const std::size_t lengths[3] = {51, 48, 48};
  const auto& logo = logo_rows();
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(logo[i].size(), lengths[i]);
    int glyphs = 0;
    // The loop variable must be unsigned: where plain char is signed, a byte such as 0xDB would be
    // negative and equal none of the constants.
    for (unsigned char c : logo[i]) {
      EXPECT_TRUE(c == 0xDD || c == 0xDB || c == 0xDF || c == 0xDC || c == ' ') << int(c);
      // The comparison adds 1 for a cell that is not blank, so a row of blanks, which passes the
      // check above, still fails the count after the loop.
      glyphs += c != ' ';
    }
    EXPECT_GT(glyphs, 15) << "logo row " << i << " draws letters";
  }
  EXPECT_EQ(std::string(credit_line).size(), 25u);
}

// ---------------------------------------------------------------------------

TEST(RunModeChoice, CommandTails) {
  struct Case {
    const char* raw;
    RunMode mode;
  };
  // The tail must match exactly once leading blanks are dropped and case is ignored. A trailing
  // blank, a doubled or absent blank between the switches, the reverse order or a leading tab all
  // fall back to cut_interactive, as do an empty tail and an unknown switch.
  const Case cases[] = {
      {"/R", RunMode::rebuild_interactive},
      {"/r", RunMode::rebuild_interactive},
      {"    /r", RunMode::rebuild_interactive},
      {"/CFG", RunMode::cut_from_file},
      {"/cfg", RunMode::cut_from_file},
      {"  /Cfg", RunMode::cut_from_file},
      {"/CFG /R", RunMode::rebuild_from_file},
      {"/cfg /r", RunMode::rebuild_from_file},
      {"   /cFg /R", RunMode::rebuild_from_file},
      {"", RunMode::cut_interactive},
      {"/R ", RunMode::cut_interactive},
      {"/CFG  /R", RunMode::cut_interactive},
      {"/R /CFG", RunMode::cut_interactive},
      {"/CFG/R", RunMode::cut_interactive},
      {"\t/R", RunMode::cut_interactive},
      {"\t/CFG", RunMode::cut_interactive},
      {"\t/CFG /R", RunMode::cut_interactive},
      {"/X", RunMode::cut_interactive},
  };
  for (const Case& c : cases) {
    // The tail is state shared by the whole process, and select_run_mode takes no argument but
    // reads it from there, so it is set anew before each choice.
    set_raw_command_tail(c.raw);
    EXPECT_EQ(select_run_mode(), c.mode) << '"' << c.raw << '"';
  }
  // Leaves an empty tail behind, so tests that run later in the same process do not inherit the
  // last case.
  set_raw_command_tail("");
}

// ---------------------------------------------------------------------------
// Counts no test file holds: the share stays exact where single precision
// no longer counts, and the shown half is the nearest single to the half.

TEST(SplitRule, BeyondSinglePrecision) {
  struct Case {
    std::uint64_t lines, part_one;
    const char* shown;
  };
  // Halves that end in .5 go to the even neighbour: 2^32 + 3 lines have the half 2^31 + 1.5, which
  // gives a share of 2^31 + 2. For 33554434 lines the share is exactly 16777217, a number a single
  // cannot hold, so the shown text is rounded while the share is not. The 1ull keeps the shifts in
  // 64 bits.
  const Case cases[] = {
      {16777216, 8388608, " 8388608"},
      {16777217, 8388608, " 8388608"},   // 8388608.5: the even neighbour
      {16777219, 8388610, " 8388610"},   // 8388609.5 -> 8388610
      {33554434, 16777217, " 1.677722E+07"},
      {(1ull << 32) + 1, 1ull << 31, " 2.147484E+09"},
      {(1ull << 32) + 3, (1ull << 31) + 2, " 2.147484E+09"},
  };
  for (const Case& c : cases) {
    // The share and the shown text are checked apart because they may differ: the share is an
    // integer result, the text comes from a single.
    EXPECT_EQ(part_one_share(c.lines), c.part_one) << c.lines;
    EXPECT_EQ(format_single(shown_half(c.lines)), c.shown) << c.lines;
  }
}

// ---------------------------------------------------------------------------
// The error report finds each failure's line from the call-site table.

TEST(CallSites, LineLabelOfEachGroup) {
  // Has to run before the lookups below, which depend on the labels it registers.
  register_line_labels();
  struct Case {
    site::Site where;
    std::optional<std::uint32_t> label;
  };
  // The cases sit on both sides of each label's boundary. For example, cut_param_end_3 is the last
  // site before group_75 and still reports 50, while count_clear, the first one after it, reports
  // 75. Sites ahead of group_50 have no label at all, hence nullopt.
  const Case cases[] = {
      {site::start_close_channels, std::nullopt}, {site::change_dir, std::nullopt},
      {site::cut_names_read_3, std::nullopt},     {site::cut_param_clear, 50},
      {site::cut_param_end_3, 50},                {site::count_clear, 75},
      {site::one_write, 75},                      {site::cut_done_close, 75},
      {site::rebuild_names_colours, 100},         {site::rebuild_names_read_3, 100},
      {site::rebuild_param_clear, 150},           {site::rebuild_param_end_3, 150},
      {site::rebuild_clear, 175},                 {site::rebuild_done_close, 175},
      {site::bye_view_rows, 26624},               {site::bye_end, 26624},
  };
  for (const Case& c : cases) EXPECT_EQ(line_label_of(site::offset(c.where)), c.label) << int(c.where);
}

// Every site's address as the user sees it in a report, written out once:
// a site inserted, removed or moved shifts the addresses after it, and the
// addresses are part of what the program shows.  The table is in the enum's
// order and holds every site, so a new site must be given its address here.
TEST(CallSites, AddressOfEverySiteIsPinned) {
  struct Pinned {
    site::Site where;
    std::uint16_t address;
  };
  // Addresses start at 0x0036 and rise by 0x0B from row to row: frame_row_1 is at index 3, so
  // 0x0036 + 3 * 0x0B = 0x0057. They are written as literals rather than computed, so that a
  // change of the start or the step fails here too.
  const Pinned pinned[] = {
      {site::start_close_channels, 0x0036}, {site::start_clear_view, 0x0041}, {site::frame_colours, 0x004C},
      {site::frame_row_1, 0x0057}, {site::frame_row_2, 0x0062}, {site::frame_row_3, 0x006D},
      {site::frame_row_4, 0x0078}, {site::frame_row_5, 0x0083}, {site::frame_row_6, 0x008E},
      {site::frame_row_7, 0x0099}, {site::frame_row_8, 0x00A4}, {site::frame_row_9, 0x00AF},
      {site::logo_colours, 0x00BA}, {site::logo_locate_1, 0x00C5}, {site::logo_print_1, 0x00D0},
      {site::logo_locate_2, 0x00DB}, {site::logo_print_2, 0x00E6}, {site::logo_locate_3, 0x00F1},
      {site::logo_print_3, 0x00FC}, {site::version_colours, 0x0107}, {site::version_locate, 0x0112},
      {site::version_print, 0x011D}, {site::credit_colours, 0x0128}, {site::credit_locate, 0x0133},
      {site::credit_print, 0x013E}, {site::work_area_rows, 0x0149}, {site::change_dir, 0x0154},
      {site::mode_tail_r, 0x015F}, {site::mode_equal_r, 0x016A}, {site::mode_tail_cfg, 0x0175},
      {site::mode_equal_cfg, 0x0180}, {site::mode_tail_cfg_r, 0x018B}, {site::mode_equal_cfg_r, 0x0196},
      {site::cut_names_colours, 0x01A1}, {site::cut_names_locate_1, 0x01AC}, {site::cut_names_prompt_1, 0x01B7},
      {site::cut_names_read_1, 0x01C2}, {site::cut_names_locate_2, 0x01CD}, {site::cut_names_prompt_2, 0x01D8},
      {site::cut_names_read_2, 0x01E3}, {site::cut_names_locate_3, 0x01EE}, {site::cut_names_prompt_3, 0x01F9},
      {site::cut_names_read_3, 0x0204}, {site::group_50, 0x020F}, {site::cut_param_clear, 0x021A},
      {site::cut_param_colours, 0x0225}, {site::cut_param_free_channel, 0x0230}, {site::cut_param_to_single, 0x023B},
      {site::cut_param_open_number, 0x0246}, {site::cut_param_open, 0x0251}, {site::cut_param_number_1, 0x025C},
      {site::cut_param_select_1, 0x0267}, {site::cut_param_field_1, 0x0272}, {site::cut_param_end_1, 0x027D},
      {site::cut_param_number_2, 0x0288}, {site::cut_param_select_2, 0x0293}, {site::cut_param_field_2, 0x029E},
      {site::cut_param_end_2, 0x02A9}, {site::cut_param_number_3, 0x02B4}, {site::cut_param_select_3, 0x02BF},
      {site::cut_param_field_3, 0x02CA}, {site::cut_param_end_3, 0x02D5}, {site::group_75, 0x02E0},
      {site::count_clear, 0x02EB}, {site::count_locate_title, 0x02F6}, {site::count_print_title, 0x0301},
      {site::count_print_source, 0x030C}, {site::count_print_label, 0x0317}, {site::count_open_source, 0x0322},
      {site::count_at_end, 0x032D}, {site::count_select, 0x0338}, {site::count_read, 0x0343},
      {site::count_locate, 0x034E}, {site::count_print, 0x0359}, {site::half_locate_label, 0x0364},
      {site::half_print_label, 0x036F}, {site::half_locate_value, 0x037A}, {site::half_print_value, 0x0385},
      {site::half_pause, 0x0390}, {site::one_open, 0x039B}, {site::one_clear, 0x03A6},
      {site::one_close_source, 0x03B1}, {site::one_reopen_source, 0x03BC}, {site::one_locate, 0x03C7},
      {site::one_print_1, 0x03D2}, {site::one_print_2, 0x03DD}, {site::one_print_3, 0x03E8},
      {site::one_print_4, 0x03F3}, {site::one_print_5, 0x03FE}, {site::one_header, 0x0409},
      {site::one_select, 0x0414}, {site::one_read, 0x041F}, {site::one_write, 0x042A}, {site::two_open, 0x0435},
      {site::two_clear, 0x0440}, {site::two_locate, 0x044B}, {site::two_print_1, 0x0456}, {site::two_print_2, 0x0461},
      {site::two_print_3, 0x046C}, {site::two_print_4, 0x0477}, {site::two_print_5, 0x0482},
      {site::two_header, 0x048D}, {site::two_at_end, 0x0498}, {site::two_select, 0x04A3}, {site::two_read, 0x04AE},
      {site::two_write, 0x04B9}, {site::cut_done_clear, 0x04C4}, {site::cut_done_colours, 0x04CF},
      {site::cut_done_print, 0x04DA}, {site::cut_done_pause, 0x04E5}, {site::cut_done_close, 0x04F0},
      {site::group_100, 0x04FB}, {site::rebuild_names_colours, 0x0506}, {site::rebuild_names_locate_1, 0x0511},
      {site::rebuild_names_prompt_1, 0x051C}, {site::rebuild_names_read_1, 0x0527},
      {site::rebuild_names_locate_2, 0x0532}, {site::rebuild_names_prompt_2, 0x053D},
      {site::rebuild_names_read_2, 0x0548}, {site::rebuild_names_locate_3, 0x0553},
      {site::rebuild_names_prompt_3, 0x055E}, {site::rebuild_names_read_3, 0x0569}, {site::group_150, 0x0574},
      {site::rebuild_param_clear, 0x057F}, {site::rebuild_param_colours, 0x058A},
      {site::rebuild_param_free_channel, 0x0595}, {site::rebuild_param_to_single, 0x05A0},
      {site::rebuild_param_open_number, 0x05AB}, {site::rebuild_param_open, 0x05B6},
      {site::rebuild_param_number_1, 0x05C1}, {site::rebuild_param_select_1, 0x05CC},
      {site::rebuild_param_field_1, 0x05D7}, {site::rebuild_param_end_1, 0x05E2},
      {site::rebuild_param_number_2, 0x05ED}, {site::rebuild_param_select_2, 0x05F8},
      {site::rebuild_param_field_2, 0x0603}, {site::rebuild_param_end_2, 0x060E},
      {site::rebuild_param_number_3, 0x0619}, {site::rebuild_param_select_3, 0x0624},
      {site::rebuild_param_field_3, 0x062F}, {site::rebuild_param_end_3, 0x063A}, {site::group_175, 0x0645},
      {site::rebuild_clear, 0x0650}, {site::rebuild_print_1, 0x065B}, {site::rebuild_print_2, 0x0666},
      {site::rebuild_print_3, 0x0671}, {site::rebuild_open_one, 0x067C}, {site::rebuild_open_two, 0x0687},
      {site::rebuild_open_out, 0x0692}, {site::rebuild_header, 0x069D}, {site::rebuild_skip_one, 0x06A8},
      {site::rebuild_one_at_end, 0x06B3}, {site::rebuild_one_select, 0x06BE}, {site::rebuild_one_read, 0x06C9},
      {site::rebuild_one_write, 0x06D4}, {site::rebuild_skip_two, 0x06DF}, {site::rebuild_two_at_end, 0x06EA},
      {site::rebuild_two_select, 0x06F5}, {site::rebuild_two_read, 0x0700}, {site::rebuild_two_write, 0x070B},
      {site::rebuild_done_clear, 0x0716}, {site::rebuild_done_colours, 0x0721}, {site::rebuild_done_locate, 0x072C},
      {site::rebuild_done_print, 0x0737}, {site::rebuild_done_pause, 0x0742}, {site::rebuild_done_close, 0x074D},
      {site::group_26624, 0x0758}, {site::bye_view_rows, 0x0763}, {site::bye_clear, 0x076E},
      {site::bye_colours, 0x0779}, {site::bye_print_1, 0x0784}, {site::bye_print_2, 0x078F},
      {site::bye_print_3, 0x079A}, {site::bye_print_4, 0x07A5}, {site::bye_final_colours, 0x07B0},
      {site::bye_end, 0x07BB},
  };
  // Checked first, with ASSERT, because the row-by-row comparison means little when rows are
  // missing or left over.
  ASSERT_EQ(std::size(pinned), std::size_t(site::site_count)) << "a site without its pinned address";
  for (std::size_t i = 0; i < std::size(pinned); ++i) {
    // With the size already matched, a row number equal to the enum value for every row proves
    // that each site appears exactly once.
    EXPECT_EQ(std::size_t(pinned[i].where), i) << "the table is out of the enum's order at row " << i;
    EXPECT_EQ(site::offset(pinned[i].where), pinned[i].address) << "site " << i;
  }
}

}  // namespace
}  // namespace splarn
