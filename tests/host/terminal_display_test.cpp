#include "host/terminal_display.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/twins.hpp"

namespace splarn::host {
namespace {

std::uint64_t fake_now = 1000;
std::uint64_t fake_clock() { return fake_now; }

const TerminalCaps ansi{ColourMode::ansi16, false};
const TerminalCaps rgb{ColourMode::truecolor, true};

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_now = 1000; }
  // A display that has drawn the blank screen once.
  std::string first(TerminalDisplay& d) { return d.render(cells); }
  ScreenCells cells;
  test::StringSink sink;
};

TEST_F(DisplayTest, FirstDrawingClearsAndSendsEveryCell) {
  TerminalDisplay d(sink, ansi, fake_clock);
  std::string out = d.render(cells);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(count(out, " "), 2000u);
  EXPECT_EQ(count(out, "\x1b[0;37;40m"), 1u);  // 7 on 0 set once for all
  // Each row after the first starts with a move (the last column leaves
  // the terminal waiting to wrap); the cursor is then put back at (1,1).
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(count(out, "\x1b[" + std::to_string(r) + ";1H"), 1u) << r;
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[1;1H");
  EXPECT_EQ(d.render(cells), "");  // nothing changed: nothing sent
}

TEST_F(DisplayTest, OnlyChangedCellsAreSent) {
  TerminalDisplay d(sink, ansi, fake_clock);
  first(d);
  cells.at(10, 5) = {'X', 0x1E};  // yellow on blue
  EXPECT_EQ(d.render(cells), "\x1b[10;5H\x1b[0;93;44mX\x1b[1;1H");
  // The same cell again in the same colours: the attribute is still set.
  cells.at(10, 5) = {'Y', 0x1E};
  cells.cursor_row = 10;
  cells.cursor_column = 6;
  EXPECT_EQ(d.render(cells), "\x1b[10;5HY");  // the cursor already stands after it
}

TEST_F(DisplayTest, ShortGapsAreRewrittenInsteadOfMoving) {
  TerminalDisplay d(sink, ansi, fake_clock);
  first(d);
  cells.at(3, 1) = {'A', 0x07};
  cells.at(3, 4) = {'B', 0x07};   // gap of 2 unchanged blanks
  cells.at(3, 20) = {'C', 0x07};  // far: a move
  EXPECT_EQ(d.render(cells), "\x1b[3;1HA  B\x1b[3;20HC\x1b[1;1H");
}

TEST_F(DisplayTest, AfterTheLastColumnTheNextCellIsPlacedExplicitly) {
  TerminalDisplay d(sink, ansi, fake_clock);
  first(d);
  cells.at(3, 80) = {'E', 0x07};
  cells.at(4, 1) = {'F', 0x07};
  EXPECT_EQ(d.render(cells), "\x1b[3;80HE\x1b[4;1HF\x1b[1;1H");
}

TEST_F(DisplayTest, SixteenColourCodes) {
  // PC colour -> ANSI foreground / background code.
  const int fg_code[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int bg_code[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      TerminalDisplay d(sink, ansi, fake_clock);
      first(d);
      if (fg == 7 && bg == 0) continue;  // the colours already set
      cells.at(1, 2) = {'x', std::uint8_t(bg << 4 | fg)};
      std::string want = "\x1b[0;" + std::to_string(fg_code[fg]) + ";" + std::to_string(bg_code[bg]) + "mx";
      EXPECT_NE(d.render(cells).find(want), std::string::npos) << fg << " on " << bg;
      cells = ScreenCells{};
    }
  }
}

TEST_F(DisplayTest, TrueColourAndBlink) {
  TerminalDisplay d(sink, rgb, fake_clock);
  first(d);
  cells.at(2, 2) = {'x', 0x1E};
  cells.at(2, 3) = {'y', 0xC4};  // blinking red on red (background 12 mod 8 = 4)
  std::string out = d.render(cells);
  EXPECT_NE(out.find("\x1b[0;38;2;255;255;85;48;2;0;0;170mx"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[0;5;38;2;170;0;0;48;2;170;0;0my"), std::string::npos) << out;

  TerminalDisplay d16(sink, ansi, fake_clock);
  ScreenCells c16;
  d16.render(c16);
  c16.at(1, 1) = {'z', 0x8F};
  EXPECT_NE(d16.render(c16).find("\x1b[0;5;97;40mz"), std::string::npos);
}

TEST_F(DisplayTest, WithoutColourBrightIsBoldAndABackgroundIsReverse) {
  const TerminalCaps mono{ColourMode::none, false};
  struct Case { std::uint8_t attr; const char* sgr; };
  const Case cases[] = {
      {0x07, "\x1b[0m"},      // light grey on black: the terminal's own colours
      {0x00, "\x1b[0m"},      // black on black stays readable
      {0x0E, "\x1b[0;1m"},    // yellow: bright, bold
      {0x1E, "\x1b[0;1;7m"},  // yellow on blue: bold, reverse
      {0x70, "\x1b[0;7m"},    // black on light grey: reverse
      {0x9F, "\x1b[0;1;7;5m"},// blinking white on blue
      {0x84, "\x1b[0;5m"},    // blinking red on black
  };
  for (const auto& c : cases) {
    TerminalDisplay d(sink, mono, fake_clock);
    ScreenCells cs;
    cs.at(1, 1) = {'x', c.attr};
    std::string out = d.render(cs);
    EXPECT_NE(out.find(std::string(c.sgr) + "x"), std::string::npos) << int(c.attr) << ": " << out;
    // No colour code at all: no 3x/4x/9x/10x, no 38/48.
    for (const char* colour : {"[0;3", ";3", ";4", ";9", ";10", "38;", "48;"})
      EXPECT_EQ(out.find(colour), std::string::npos) << int(c.attr) << " has " << colour;
  }
}

TEST_F(DisplayTest, GlyphsOfControlBytes) {
  TerminalDisplay d(sink, ansi, fake_clock);
  first(d);
  cells.at(5, 1) = {0x01, 0x07};
  cells.at(5, 2) = {0xDB, 0x07};
  cells.at(5, 3) = {0x00, 0x07};
  cells.at(5, 4) = {0x0D, 0x07};
  EXPECT_EQ(d.render(cells), "\x1b[5;1H☺█ ♪\x1b[1;1H");
}

TEST_F(DisplayTest, CursorShownOnlyWhenAskedWithItsShape) {
  TerminalDisplay d(sink, rgb, fake_clock);
  first(d);
  cells.cursor_visible = true;
  cells.cursor_row = 12;
  cells.cursor_column = 81;  // line-full: shown on column 80
  EXPECT_EQ(d.render(cells), "\x1b[12;80H\x1b[4 q\x1b[?25h");
  cells.cursor_shape = CursorShape::half_block;
  EXPECT_EQ(d.render(cells), "\x1b[2 q");
  // A cell drawn while the cursor shows: hidden during the drawing.
  cells.at(1, 1) = {'a', 0x07};
  EXPECT_EQ(d.render(cells), "\x1b[?25l\x1b[1;1Ha\x1b[12;80H\x1b[?25h");
  cells.cursor_visible = false;
  EXPECT_EQ(d.render(cells), "\x1b[?25l");

  // Where terminfo knows no cursor shapes none is sent.
  TerminalDisplay plain(sink, ansi, fake_clock);
  ScreenCells c;
  plain.render(c);
  c.cursor_visible = true;
  EXPECT_EQ(plain.render(c), "\x1b[?25h");
}

TEST_F(DisplayTest, RedrawSendsEveryCellAtOnce) {
  TerminalDisplay d(sink, ansi, fake_clock);
  d.present_now(cells);
  sink.data.clear();
  // Even right after a drawing, which present() would leave for later.
  d.redraw(cells);
  EXPECT_EQ(sink.data.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(count(sink.data, " "), 2000u);
  EXPECT_EQ(d.render(cells), "");  // and only once
  d.invalidate();
  EXPECT_EQ(count(d.render(cells), " "), 2000u);
}

int fake_columns = 80, fake_rows = 25;
bool fake_size(int& columns, int& rows) {
  columns = fake_columns;
  rows = fake_rows;
  return true;
}

TEST_F(DisplayTest, ATooSmallTerminalShowsTheMessageUntilItIsLargeEnoughAgain) {
  fake_columns = 80, fake_rows = 25;
  TerminalDisplay d(sink, ansi, fake_clock, fake_size);
  first(d);
  cells.at(3, 3) = {'Q', 0x1E};
  fake_columns = 60, fake_rows = 20;
  d.invalidate();
  std::string out = d.render(cells);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[?25l\x1b[H\x1b[2J", 0), 0u) << out;
  EXPECT_NE(out.find("this one has 60 by 20"), std::string::npos) << out;
  EXPECT_EQ(out.find('Q'), std::string::npos);
  EXPECT_TRUE(d.too_small());

  // The job goes on: its changes are kept, nothing is sent over the message.
  cells.at(4, 4) = {'R', 0x07};
  cells.cursor_visible = true;
  fake_now += 100;
  EXPECT_TRUE(d.present(cells));  // counted as shown
  d.present_now(cells);
  EXPECT_EQ(sink.data, "");

  // Resized but still too small: the message with the new size.
  fake_columns = 79, fake_rows = 30;
  d.redraw(cells);
  EXPECT_NE(sink.data.find("this one has 79 by\r\n30."), std::string::npos) << sink.data;
  sink.data.clear();

  // Large enough: the whole screen as the program holds it, the cursor too.
  fake_columns = 80, fake_rows = 25;
  d.redraw(cells);
  EXPECT_FALSE(d.too_small());
  EXPECT_EQ(sink.data.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(sink.data.find("\x1b[0;93;44mQ"), std::string::npos);
  EXPECT_NE(sink.data.find('R'), std::string::npos);
  EXPECT_EQ(count(sink.data, " "), 1998u);
  EXPECT_EQ(sink.data.substr(sink.data.size() - 6), "\x1b[?25h");
}

TEST_F(DisplayTest, PresentDrawsAtMostEverySixteenMilliseconds) {
  TerminalDisplay d(sink, ansi, fake_clock);
  d.present(cells);  // the first drawing is at once
  ASSERT_FALSE(sink.data.empty());
  sink.data.clear();
  cells.at(1, 1) = {'a', 0x07};
  fake_now += 5;
  d.present(cells);
  EXPECT_EQ(sink.data, "");
  fake_now += TerminalDisplay::min_interval_ms;
  d.present(cells);
  EXPECT_EQ(sink.data, "a\x1b[1;1H");
  sink.data.clear();
  cells.at(1, 2) = {'b', 0x07};
  d.present_now(cells);  // no waiting
  EXPECT_EQ(sink.data, "ab\x1b[1;1H");  // the a rewritten: cheaper than a move
  sink.data.clear();
  d.present_now(cells);
  EXPECT_EQ(sink.data, "");  // nothing pending: no write at all
  d.bell();
  EXPECT_EQ(sink.data, "\a");
}

TEST(TerminalCaps, ColourFromColortermAndCursorShapeFromTerminfo) {
  EXPECT_EQ(terminal_caps("xterm", "truecolor").colours, ColourMode::truecolor);
  EXPECT_EQ(terminal_caps("xterm", "24bit").colours, ColourMode::truecolor);
  EXPECT_EQ(terminal_caps("xterm", "").colours, ColourMode::ansi16);
  EXPECT_EQ(terminal_caps("xterm", "yes").colours, ColourMode::ansi16);
  EXPECT_FALSE(terminal_caps("dumb", "").cursor_shape);
  EXPECT_FALSE(terminal_caps("", "").cursor_shape);
  EXPECT_FALSE(terminal_caps("no-such-terminal-anywhere", "").cursor_shape);
  EXPECT_FALSE(terminal_caps("vt100", "").cursor_shape);
  EXPECT_TRUE(terminal_caps("xterm-256color", "").cursor_shape);
}

TEST(TerminalCaps, WhatEachTerminalsEntryHas) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColourMode colours;
    bool cursor_visibility;
    const char* enter;  // the line-drawing set's switches
    const char* leave;
    const char* enable;
  };
  const Case cases[] = {
      // No colours in the entry: drawn as under NO_COLOR, COLORTERM or not.
      {"vt100", "", ColourMode::none, false, "\x0e", "\x0f", "\x1b(B\x1b)0"},
      {"vt100", "truecolor", ColourMode::none, false, "\x0e", "\x0f", "\x1b(B\x1b)0"},
      {"vt220", "", ColourMode::none, true, "\x1b(0", "\x1b(B", "\x1b)0"},  // padding left out
      {"linux", "", ColourMode::ansi16, true, "\x0e", "\x0f", "\x1b)0"},
      {"screen", "", ColourMode::ansi16, true, "\x0e", "\x0f", "\x1b(B\x1b)0"},
      {"xterm-256color", "", ColourMode::ansi16, true, "\x1b(0", "\x1b(B", ""},
      {"xterm-256color", "truecolor", ColourMode::truecolor, true, "\x1b(0", "\x1b(B", ""},
      // No entry: the usual sequences.
      {"no-such-terminal-anywhere", "", ColourMode::ansi16, true, "\x1b(0", "\x1b(B", ""},
      {"", "truecolor", ColourMode::truecolor, true, "\x1b(0", "\x1b(B", ""},
  };
  for (const auto& c : cases) {
    const TerminalCaps caps = terminal_caps(c.term, c.colorterm);
    EXPECT_EQ(caps.colours, c.colours) << c.term << " " << c.colorterm;
    EXPECT_EQ(caps.cursor_visibility, c.cursor_visibility) << c.term;
    EXPECT_TRUE(caps.bold && caps.blink && caps.reverse) << c.term;
    EXPECT_TRUE(caps.acs.usable) << c.term;
    EXPECT_EQ(caps.acs.enter, c.enter) << c.term;
    EXPECT_EQ(caps.acs.leave, c.leave) << c.term;
    EXPECT_EQ(caps.acs.enable, c.enable) << c.term;
    for (char vt : std::string("jklmnqtuvwx")) EXPECT_EQ(caps.acs.map[std::size_t(vt)], vt) << c.term << " " << vt;
  }
  EXPECT_EQ(without_padding("\x1b[H\x1b[J$<50>"), "\x1b[H\x1b[J");
  EXPECT_EQ(without_padding("a$<2*/>b$"), "ab$");
}

TEST_F(DisplayTest, WhatTheEntryLacksIsNotSent) {
  TerminalCaps bare{ColourMode::none, false};
  bare.cursor_visibility = false;
  bare.bold = false;
  bare.blink = false;
  TerminalDisplay d(sink, bare, fake_clock);
  cells.at(2, 2) = {'x', 0x9F};  // blinking white on blue
  cells.cursor_visible = true;
  std::string out = d.render(cells);
  cells.cursor_visible = false;
  cells.at(2, 3) = {'y', 0x9F};
  out += d.render(cells);
  EXPECT_EQ(out.find("?25"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[0;7mx"), std::string::npos) << out;  // reverse only
}

TEST_F(DisplayTest, LinesThroughTheLineDrawingSetAndOtherGlyphsInTheLocaleSet) {
  TerminalCaps caps = ansi;
  caps.acs = TerminalCaps::usual_acs();
  caps.acs.enable = "<E>";
  caps.acs.enter = "<N>";
  caps.acs.leave = "<O>";
  const GlyphTable latin1 = glyph_table("ISO-8859-1", caps.acs);
  TerminalDisplay d(sink, caps, fake_clock, nullptr, &latin1);
  cells.at(1, 1) = {0xC9, 0x07};  // the double corner, line, corner
  cells.at(1, 2) = {0xCD, 0x07};
  cells.at(1, 3) = {0xBB, 0x07};
  cells.at(1, 4) = {0x82, 0x07};  // e acute
  cells.at(1, 5) = {0xC4, 0x07};
  cells.at(1, 6) = {0xE0, 0x07};  // alpha: not in ISO-8859-1
  std::string out = d.render(cells);
  EXPECT_EQ(out.find("<E>"), std::string("\x1b[0m\x1b[H\x1b[2J").size()) << out;
  EXPECT_NE(out.find("\x1b[0;37;40m<N>lqk<O>\xE9<N>q<O>a "), std::string::npos) << out;
  // Every drawing leaves the set off again, and later ones switch it only
  // around its own characters.
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[1;1H");
  cells.at(3, 1) = {0xB3, 0x07};
  EXPECT_EQ(d.render(cells), "\x1b[3;1H<N>x<O>\x1b[1;1H");
  cells.at(3, 1) = {'z', 0x07};
  EXPECT_EQ(d.render(cells), "\x1b[3;1Hz\x1b[1;1H");
}

TEST(TerminalCaps, NoColourAndCursorAddressing) {
  // NO_COLOR counts when set and not empty, over COLORTERM too.
  EXPECT_EQ(terminal_caps("xterm", "", "1").colours, ColourMode::none);
  EXPECT_EQ(terminal_caps("xterm", "truecolor", "yes").colours, ColourMode::none);
  EXPECT_EQ(terminal_caps("xterm", "truecolor", "").colours, ColourMode::truecolor);
  // Only a terminal known not to move its cursor is refused.
  EXPECT_FALSE(terminal_caps("dumb", "").cursor_addressing);
  EXPECT_FALSE(terminal_caps("dumb", "truecolor").cursor_addressing);
  EXPECT_TRUE(terminal_caps("xterm-256color", "").cursor_addressing);
  EXPECT_TRUE(terminal_caps("vt100", "").cursor_addressing);
  EXPECT_TRUE(terminal_caps("", "").cursor_addressing);
  EXPECT_TRUE(terminal_caps("no-such-terminal-anywhere", "").cursor_addressing);
}

TEST(TerminalCaps, ATerminfoEntryWithoutCursorAddressingIsRefused) {
  // An entry of its own in a private terminfo directory: a glass teletype
  // that knows the bell and the carriage return but cannot move its cursor.
  char dir[] = "/tmp/splarn-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string src = std::string(dir) + "/glass.src";
  FILE* f = std::fopen(src.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("splarn-glass|teletype without cursor addressing,\n\tam, cols#80,\n\tbel=^G, cr=\\r, cud1=\\n,\n"
             "splarn-moves|the same with cursor addressing,\n\tcup=\\E[%i%p1%d;%p2%dH, use=splarn-glass,\n", f);
  std::fclose(f);
  const std::string tic = "tic -x -o " + std::string(dir) + " " + src + " 2>/dev/null";
  if (std::system(tic.c_str()) != 0) {
    std::system(("rm -rf " + std::string(dir)).c_str());
    GTEST_SKIP() << "tic is not installed";
  }
  const char* before = std::getenv("TERMINFO");
  std::string saved = before != nullptr ? before : "";
  setenv("TERMINFO", dir, 1);
  EXPECT_FALSE(terminal_caps("splarn-glass", "").cursor_addressing);
  EXPECT_TRUE(terminal_caps("splarn-moves", "").cursor_addressing);
  if (before != nullptr) setenv("TERMINFO", saved.c_str(), 1);
  else unsetenv("TERMINFO");
  std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
}  // namespace splarn::host
