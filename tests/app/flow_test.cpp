// The flow in memory: the title panel cell by cell, the mode chosen from
// the command tail, the split rule beyond what a test file can hold, and
// the call-site table the error report relies on.
#include <array>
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
  std::array<std::array<std::uint8_t, 80>, 9> ch{};
  std::array<std::array<std::uint8_t, 80>, 9> attr{};
  void put(int row, int col, std::string_view text, std::uint8_t a) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      ch[row - 1][col - 1 + i] = std::uint8_t(text[i]);
      attr[row - 1][col - 1 + i] = a;
    }
  }
};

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

std::string logo_row(int i) {
  const std::string_view picture = logo_picture[i];
  std::string bytes;
  for (std::size_t at = 0; at < picture.size();) {
    if (picture[at] == ' ') {
      bytes += ' ';
      ++at;
      continue;
    }
    const std::string_view glyph = picture.substr(at, 3);
    bytes += glyph == "█" ? '\xDB' : glyph == "▀" ? '\xDF' : glyph == "▄" ? '\xDC' : '\xDD';
    at += 3;
  }
  return bytes;
}

Expected expected_panel() {
  Expected e;
  e.put(1, 1, "\xC9" + repeat('\xCD', 56) + "\xD1" + repeat('\xCD', 21) + "\xBB", 0x1E);
  const int ab[7][2] = {{53, 21}, {50, 24}, {47, 27}, {44, 30}, {41, 33}, {38, 36}, {35, 39}};
  for (int r = 2; r <= 8; ++r) {
    auto [a, b] = ab[r - 2];
    e.put(r, 1, "\xBA" + repeat('\xC4', a) + "\xBF  \xC0" + repeat('\xC4', b) + "\xBA", 0x1E);
  }
  e.put(9, 1, "\xC8" + repeat('\xCD', 35) + "\xCF" + repeat('\xCD', 42) + "\xBC", 0x1E);
  for (int i = 0; i < 3; ++i) e.put(3 + i, 15, logo_row(i), 0x1A);
  e.put(6, 10, "VERSION 1.0", 0x1B);
  e.put(7, 45, "Text cutter and rebuilder", 0x1C);
  return e;
}

class TitlePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_watcher();
    init_console(&display, &sink, false);
    clear_view();
  }
  host::MemoryDisplay display;
  test::StringSink sink;
};

TEST_F(TitlePanel, RowsOneToNineCellByCell) {
  draw_title_panel();
  Expected e = expected_panel();
  for (int r = 1; r <= 9; ++r)
    for (int c = 1; c <= 80; ++c) {
      const host::Cell& cell = console.cells.at(r, c);
      ASSERT_EQ(cell.ch, e.ch[r - 1][c - 1]) << "row " << r << " column " << c;
      ASSERT_EQ(cell.attr, e.attr[r - 1][c - 1]) << "row " << r << " column " << c;
    }
  // Nothing below the panel was touched.
  for (int r = 10; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(console.cells.at(r, c), (host::Cell{' ', 0x07})) << r << "," << c;
  // The credit line was the last print: the cursor is at the start of row 8
  // and its colours are still current.
  EXPECT_EQ(console.cursor_row, 8);
  EXPECT_EQ(console.cursor_column, 1);
  EXPECT_EQ(console.colours.foreground, 12);
  EXPECT_EQ(console.colours.background, 1);
  EXPECT_EQ(sink.data, "");
}

TEST_F(TitlePanel, FrameGapAndLogoShape) {
  draw_title_panel();
  // The gap runs from the top edge to the bottom edge: the tee of row 1
  // stands above the corner of row 2, the tee of row 9 below that of row 8.
  EXPECT_EQ(console.cells.at(1, 58).ch, 0xD1);
  EXPECT_EQ(console.cells.at(2, 58).ch, 0xC0);
  EXPECT_EQ(console.cells.at(2, 55).ch, 0xBF);
  EXPECT_EQ(console.cells.at(8, 37).ch, 0xBF);
  EXPECT_EQ(console.cells.at(9, 37).ch, 0xCF);
  const std::size_t lengths[3] = {51, 48, 48};
  const auto& logo = logo_rows();
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(logo[i].size(), lengths[i]);
    int glyphs = 0;
    for (unsigned char c : logo[i]) {
      EXPECT_TRUE(c == 0xDD || c == 0xDB || c == 0xDF || c == 0xDC || c == ' ') << int(c);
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
    set_raw_command_tail(c.raw);
    EXPECT_EQ(select_run_mode(), c.mode) << '"' << c.raw << '"';
  }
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
  const Case cases[] = {
      {16777216, 8388608, " 8388608"},
      {16777217, 8388608, " 8388608"},   // 8388608.5: the even neighbour
      {16777219, 8388610, " 8388610"},   // 8388609.5 -> 8388610
      {33554434, 16777217, " 1.677722E+07"},
      {(1ull << 32) + 1, 1ull << 31, " 2.147484E+09"},
      {(1ull << 32) + 3, (1ull << 31) + 2, " 2.147484E+09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(part_one_share(c.lines), c.part_one) << c.lines;
    EXPECT_EQ(format_single(shown_half(c.lines)), c.shown) << c.lines;
  }
}

// ---------------------------------------------------------------------------
// The error report finds each failure's line from the call-site table.

TEST(CallSites, LineLabelOfEachGroup) {
  register_line_labels();
  struct Case {
    site::Site where;
    std::optional<std::uint32_t> label;
  };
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

}  // namespace
}  // namespace splarn
