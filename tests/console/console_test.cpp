// The console on an in-memory display: print items and the fit rule,
// put_char's control bytes, scrolling, the screen operations with their
// argument checks, redirected output, printer echo, direct console output.
#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "console/screen_rows.hpp"
#include "host/redraw.hpp"
#include "runtime/process.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

using test::padded;
using test::row_text;

struct Cursor {
  int row, column;
  bool operator==(const Cursor&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Cursor& c) {
  return o << "(" << c.row << "," << c.column << ")";
}
Cursor cursor() { return {console.cells.cursor_row, console.cells.cursor_column}; }

// Everything an operation may change, to prove that a refused one changed
// nothing.
struct Snapshot {
  host::ScreenCells cells;
  Cursor at;
  ViewPort view;
  ScreenAttribute colours;
  bool key_line_on;
  static Snapshot take() {
    return {console.cells, cursor(), console.view, console.colours, console.key_line_on};
  }
  void expect_same() const {
    EXPECT_EQ(cells.cell, console.cells.cell);
    EXPECT_EQ(at, cursor());
    EXPECT_EQ(view.top, console.view.top);
    EXPECT_EQ(view.bottom, console.view.bottom);
    EXPECT_EQ(colours.foreground, console.colours.foreground);
    EXPECT_EQ(colours.background, console.colours.background);
    EXPECT_EQ(key_line_on, console.key_line_on);
  }
};

void expect_illegal(auto&& call) {
  try {
    call();
    ADD_FAILURE() << "no error raised";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, err::illegal_function_call);
  }
}

// Fills every row with a letter of its own ('A' for row 1, ...), yellow on
// blue, as the line editor's echo writes (on the cells even when standard
// output is redirected); then the cursor is back at (1,1) in 7 on 0.
void fill_rows() {
  set_colours(14, 1);
  for (int r = 1; r <= 25; ++r) {
    locate(r, 1);
    for (int c = 1; c <= 80; ++c) screen_glyph(std::uint8_t('A' + r - 1));
  }
  set_colours(7, 0);
  locate(1, 1);
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { init_console(&display, nullptr, false, &printer); }
  host::MemoryDisplay display;
  test::StringSink printer;
};

TEST_F(ConsoleTest, StartState) {
  EXPECT_EQ(cursor(), (Cursor{1, 1}));
  EXPECT_EQ(console.view.top, 1);
  EXPECT_EQ(console.view.bottom, 24);
  EXPECT_EQ(attribute_byte(console.colours), 0x07);
  EXPECT_EQ(row_text(1), padded(""));
}

TEST_F(ConsoleTest, NineFullRowsFillTheFrameAndLeaveTheCursorOnRowTen) {
  for (int r = 1; r <= 9; ++r) print_line(std::string(80, char('0' + r)));
  for (int r = 1; r <= 9; ++r) EXPECT_EQ(row_text(r), std::string(80, char('0' + r))) << r;
  EXPECT_EQ(row_text(10), padded(""));
  EXPECT_EQ(cursor(), (Cursor{10, 1}));
}

TEST_F(ConsoleTest, FitRule) {
  struct Case {
    int column;          // where the cursor stands before the item
    std::size_t length;  // of the item (print_line)
    Cursor first;        // where its first byte lands
    Cursor after;        // the cursor after the line end
  };
  const Case cases[] = {
      {19, 70, {6, 1}, {7, 1}},    // 18 columns used: a 70-byte name moves down
      {11, 70, {5, 11}, {6, 1}},   // exactly fits in the 70 columns left
      {1, 100, {5, 1}, {7, 1}},    // too long for any line: starts at 1, wraps
      {41, 100, {6, 1}, {8, 1}},   // too long and not at column 1: new line first
      {1, 0, {5, 1}, {6, 1}},      // empty item: only the line end
      {73, 9, {6, 1}, {7, 1}},     // " 9999999 " at column 73 moves down
      {72, 9, {5, 72}, {6, 1}},    // at column 72 it fits
      {81, 1, {6, 1}, {7, 1}},     // line-full: a new line first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << " length " << c.length);
    init_console(&display, nullptr, false);
    set_cursor(5, c.column);
    print_line(std::string(c.length, 'x'));
    EXPECT_EQ(cursor(), c.after);
    if (c.length > 0) {
      EXPECT_EQ(console.cells.at(c.first.row, c.first.column).ch, 'x');
      if (c.first.column > 1) {
        EXPECT_EQ(console.cells.at(c.first.row, c.first.column - 1).ch, ' ');
      }
    }
  }
}

TEST_F(ConsoleTest, PrintTextStaysAfterTheItemAndCanLeaveTheLineFull) {
  print_text("abc");
  EXPECT_EQ(cursor(), (Cursor{1, 4}));
  print_text(std::string(77, 'y'));
  EXPECT_EQ(cursor(), (Cursor{1, 81}));
  // The line-full state is the cursor itself; the display shows it on column
  // 80 (terminal_display_test).
  put_char('z');
  EXPECT_EQ(console.cells.at(2, 1).ch, 'z');
  EXPECT_EQ(cursor(), (Cursor{2, 2}));
}

TEST_F(ConsoleTest, NewLineAtTheBottomScrollsOnlyTheViewPort) {
  fill_rows();
  set_view_rows(10, 25);
  set_colours(4, 1);
  locate(25, 80);
  new_line();
  for (int r = 1; r <= 9; ++r) EXPECT_EQ(row_text(r), std::string(80, char('A' + r - 1)));
  for (int r = 10; r <= 24; ++r) EXPECT_EQ(row_text(r), std::string(80, char('A' + r))) << r;
  EXPECT_EQ(row_text(25), padded(""));
  EXPECT_EQ(console.cells.at(25, 1).attr, 0x14);
  EXPECT_EQ(console.cells.at(24, 1).attr, 0x1E);
  EXPECT_EQ(cursor(), (Cursor{25, 1}));
}

TEST_F(ConsoleTest, WrappingTextScrollsAtTheBottomOfTheViewPort) {
  fill_rows();
  set_view_rows(10, 25);
  locate(25, 75);
  print_text("0123456789");  // does not fit: new line (scroll), then column 1
  EXPECT_EQ(row_text(25), padded("0123456789"));
  EXPECT_EQ(row_text(24), std::string(80, 'Y'));
  EXPECT_EQ(row_text(9), std::string(80, 'I'));
  // Too long for any line: a new line first, then it wraps, scrolling again.
  print_text(std::string(85, '-'));
  EXPECT_EQ(row_text(23), padded("0123456789"));
  EXPECT_EQ(row_text(24), std::string(80, '-'));
  EXPECT_EQ(row_text(25), padded("-----"));
  EXPECT_EQ(row_text(9), std::string(80, 'I'));
  EXPECT_EQ(cursor(), (Cursor{25, 6}));
}

TEST_F(ConsoleTest, SingleRowViewPortIsBlankedByANewLine) {
  fill_rows();
  set_view_rows(12, 12);
  new_line();
  EXPECT_EQ(row_text(12), padded(""));
  EXPECT_EQ(row_text(11), std::string(80, 'K'));
  EXPECT_EQ(row_text(13), std::string(80, 'M'));
  EXPECT_EQ(cursor(), (Cursor{12, 1}));
}

TEST_F(ConsoleTest, ClearViewModes) {
  struct Case {
    int mode;
    int first_blank, last_blank;  // 0, 0: none
    bool key_row_blank;
    Cursor after;
  };
  const Case cases[] = {
      {not_given, 10, 24, true, {10, 1}},
      {0, 1, 24, true, {10, 1}},
      {1, 0, 0, false, {20, 5}},
      {2, 10, 24, false, {10, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    init_console(&display, nullptr, false);
    fill_rows();
    set_view_rows(10, 24);
    set_colours(4, 0);
    locate(20, 5);
    clear_view(c.mode);
    for (int r = 1; r <= 24; ++r) {
      const bool blank = c.first_blank != 0 && r >= c.first_blank && r <= c.last_blank;
      EXPECT_EQ(row_text(r), blank ? padded("") : std::string(80, char('A' + r - 1))) << r;
      EXPECT_EQ(console.cells.at(r, 40).attr, blank ? 0x04 : 0x1E) << r;
    }
    EXPECT_EQ(row_text(25), c.key_row_blank ? padded("") : std::string(80, 'Y'));
    EXPECT_EQ(cursor(), c.after);
  }
}

TEST_F(ConsoleTest, ClearViewOfTheWorkAreaKeepsTheTitlePanel) {
  fill_rows();
  set_view_rows(10, 25);
  set_colours(4, 0);
  clear_view();
  EXPECT_EQ(row_text(9), std::string(80, 'I'));
  for (int r = 10; r <= 25; ++r) {
    EXPECT_EQ(row_text(r), padded("")) << r;
    EXPECT_EQ(console.cells.at(r, 80).attr, 0x04) << r;
  }
  EXPECT_EQ(cursor(), (Cursor{10, 1}));
  expect_illegal([] { clear_view(3); });
  expect_illegal([] { clear_view(-2); });
}

TEST_F(ConsoleTest, ColoursAndTheirAttributeByte) {
  struct Case { int fg, bg; std::uint8_t attr; };
  const Case cases[] = {
      {16, 1, 0x90}, {7, 0, 0x07}, {14, 1, 0x1E}, {15, 9, 0x1F}, {31, 15, 0xFF}, {0, 8, 0x00},
  };
  for (const Case& c : cases) {
    set_colours(c.fg, c.bg);
    EXPECT_EQ(attribute_byte(console.colours), c.attr) << c.fg << " on " << c.bg;
  }
  set_colours(12);  // background kept
  EXPECT_EQ(attribute_byte(console.colours), 0x0C);
  set_colours(not_given, 1);
  EXPECT_EQ(attribute_byte(console.colours), 0x1C);
  // Cells already written keep their attribute.
  print_text("a");
  set_colours(2, 0);
  print_text("b");
  EXPECT_EQ(console.cells.at(1, 1).attr, 0x1C);
  EXPECT_EQ(console.cells.at(1, 2).attr, 0x02);
}

TEST_F(ConsoleTest, ArgumentErrorsChangeNothing) {
  fill_rows();
  set_view_rows(10, 25);
  set_colours(14, 1);
  locate(12, 7);
  const Snapshot before = Snapshot::take();
  struct Case { const char* what; void (*call)(); };
  const Case cases[] = {
      {"colours 32 on 0", [] { set_colours(32, 0); }},
      {"colours 0 on 16", [] { set_colours(0, 16); }},
      {"colours without arguments", [] { set_colours(); }},
      {"colours -2", [] { set_colours(-2, 0); }},
      {"colours 256", [] { set_colours(1, 256); }},
      {"colours good fg, bad bg", [] { set_colours(3, 20); }},
      {"locate row 9 above the view port", [] { locate(9, 1); }},
      {"locate row 0", [] { locate(0, 1); }},
      {"locate row 26", [] { locate(26, 1); }},
      {"locate column 0", [] { locate(12, 0); }},
      {"locate column 81", [] { locate(12, 81); }},
      {"locate row 256", [] { locate(256); }},
      {"locate good row, bad column", [] { locate(15, 81); }},
      {"locate -5", [] { locate(not_given, -5); }},
      {"view 0..25", [] { set_view_rows(0, 25); }},
      {"view 11..10", [] { set_view_rows(11, 10); }},
      {"view 1..26", [] { set_view_rows(1, 26); }},
      {"view -2..25", [] { set_view_rows(-2, 25); }},
      {"view 5 without bottom", [] { set_view_rows(5); }},
      {"clear 3", [] { clear_view(3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_illegal(c.call);
    before.expect_same();
  }
}

TEST_F(ConsoleTest, LocateRowsAgainstTheViewPort) {
  set_view_rows(10, 25);
  locate(25, 80);
  EXPECT_EQ(cursor(), (Cursor{25, 80}));
  locate(11);  // column kept
  EXPECT_EQ(cursor(), (Cursor{11, 80}));
  locate(not_given, 3);
  EXPECT_EQ(cursor(), (Cursor{11, 3}));
  // Rows 1 to 24: row 25 is the key-label line's, reachable only while it is
  // off.
  set_view_rows(1, 24);
  locate(25, 1);
  EXPECT_EQ(cursor(), (Cursor{25, 1}));
  toggle_key_line();
  expect_illegal([] { locate(25, 1); });
  toggle_key_line();
  // The line-full column is never left by locate.
  locate(3, 1);
  print_text(std::string(80, 'q'));
  locate(4);
  EXPECT_EQ(cursor(), (Cursor{4, 80}));
}

TEST_F(ConsoleTest, SetViewRowsMovesTheCursorAndNoCell) {
  fill_rows();
  const auto cells = console.cells.cell;
  set_view_rows(10, 25);
  EXPECT_EQ(cursor(), (Cursor{10, 1}));
  set_view_rows(1, 25);
  EXPECT_EQ(cursor(), (Cursor{1, 1}));
  EXPECT_EQ(console.view.bottom, 25);
  set_view_rows(7, 7);
  set_view_rows();
  EXPECT_EQ(console.view.top, 1);
  EXPECT_EQ(console.view.bottom, 25);
  EXPECT_EQ(cells, console.cells.cell);
}

TEST_F(ConsoleTest, ControlBytes) {
  // Each byte put at a cursor position in the view port rows 10 to 20.
  struct Case {
    std::uint8_t byte;
    Cursor from, to;
  };
  const Case cases[] = {
      {9, {15, 1}, {15, 9}},     // tab from column 1: 8 blanks
      {9, {15, 9}, {15, 17}},    // at a stop: a whole stop of blanks
      {9, {15, 12}, {15, 17}},
      {9, {15, 73}, {15, 81}},   // to the line-full state
      {9, {15, 81}, {16, 9}},    // from line-full: wraps first
      {10, {15, 40}, {16, 1}},
      {13, {15, 40}, {16, 1}},
      {11, {15, 40}, {10, 1}},
      {28, {15, 40}, {15, 41}},
      {28, {15, 80}, {16, 1}},
      {28, {15, 81}, {16, 1}},
      {28, {20, 80}, {20, 80}},  // last row of the view port: no move
      {28, {22, 80}, {22, 80}},  // outside the view port
      {29, {15, 40}, {15, 39}},
      {29, {15, 81}, {15, 80}},
      {29, {15, 1}, {14, 80}},
      {29, {10, 1}, {10, 1}},    // top row of the view port
      {30, {15, 40}, {14, 40}},
      {30, {10, 40}, {10, 40}},
      {31, {15, 40}, {16, 40}},
      {31, {20, 40}, {20, 40}},
      {7, {15, 40}, {15, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "byte " << int(c.byte) << " from " << c.from);
    init_console(&display, nullptr, false);
    set_view_rows(10, 20);
    set_cursor(c.from.row, c.from.column);
    const host::Cell before = console.cells.at(15, 40);
    put_char(c.byte);
    EXPECT_EQ(cursor(), c.to);
    EXPECT_EQ(console.cells.at(15, 40), before);  // nothing was shown
  }
}

TEST_F(ConsoleTest, ByteSevenRingsAndOtherControlBytesShowAsGlyphs) {
  put_char(7);
  EXPECT_EQ(display.bells, 1);
  for (std::uint8_t b : {0, 1, 8, 14, 27, 127, 255}) put_char(b);
  EXPECT_EQ(cursor(), (Cursor{1, 8}));
  const std::uint8_t shown[] = {0, 1, 8, 14, 27, 127, 255};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(console.cells.at(1, i + 1).ch, shown[i]);
  // The same bytes inside a print item.
  print_text(std::string("\x08\x1b", 2));
  EXPECT_EQ(console.cells.at(1, 8).ch, 8);
  EXPECT_EQ(console.cells.at(1, 9).ch, 27);
  EXPECT_EQ(display.bells, 1);
}

TEST_F(ConsoleTest, FormFeedClearsTheViewPortInsideAnItem) {
  fill_rows();
  set_view_rows(10, 24);
  locate(15, 30);
  print_text("ab\x0c" "cd");
  EXPECT_EQ(row_text(15), padded(""));
  EXPECT_EQ(row_text(10), padded("cd"));
  EXPECT_EQ(row_text(25), padded(""));  // row R drawn as the (off) key line
  EXPECT_EQ(row_text(9), std::string(80, 'I'));
  EXPECT_EQ(cursor(), (Cursor{10, 3}));
}

TEST_F(ConsoleTest, DisplayIsHandedTheCellsAfterEachOperation) {
  const long before = display.presents;
  print_line("hello");
  EXPECT_GT(display.presents, before);
  EXPECT_EQ(console.cells.dirty_low > console.cells.dirty_high, true);  // presented
  flush_display();
  EXPECT_EQ(display.full_presents, 1);
  // The display's cursor follows and stays hidden while output runs.
  EXPECT_EQ(console.cells.cursor_row, 2);
  EXPECT_EQ(console.cells.cursor_column, 1);
  EXPECT_FALSE(console.cells.cursor_visible);
}

TEST_F(ConsoleTest, LongWorkServesARedrawOnItsWay) {
  // The copy loops look only at refresh_pending: a resize during them is
  // drawn there, whole, and taken.
  print_line("hello");
  host::request_redraw();
  refresh_pending();
  EXPECT_EQ(display.redraws, 1);
  EXPECT_FALSE(host::redraw_pending());
  refresh_pending();
  EXPECT_EQ(display.redraws, 1);
}

TEST_F(ConsoleTest, KeyLineAndRestore) {
  set_colours(7, 1);
  toggle_key_line();
  std::string expected;
  for (int k = 1; k <= 10; ++k) {
    std::string field = std::to_string(k);
    field.resize(8, ' ');
    expected += field;
  }
  EXPECT_EQ(row_text(25), expected);
  EXPECT_EQ(console.cells.at(25, 1).attr, 0x17);
  EXPECT_EQ(cursor(), (Cursor{1, 1}));
  print_text("farewell");
  restore_console();
  EXPECT_FALSE(console.key_line_on);
  EXPECT_EQ(row_text(25), padded(""));
  EXPECT_EQ(row_text(1), padded("farewell"));
  EXPECT_TRUE(console.cells.cursor_visible);
  EXPECT_EQ(console.cells.cursor_shape, host::CursorShape::underline);
  EXPECT_EQ(console.cells.cursor_column, 9);
  EXPECT_GE(display.full_presents, 1);
}

TEST_F(ConsoleTest, PrinterEchoGetsEveryByteWithLineEnds) {
  print_line("off");
  EXPECT_EQ(printer.data, "");
  set_printer_echo(true);
  print_line("on");
  put_char('!');
  print_text(std::string(80, 'w'));  // fit rule: a line end first
  EXPECT_EQ(printer.data, "on\r\n!\r\n" + std::string(80, 'w'));
  EXPECT_EQ(row_text(2), padded("on"));
  EXPECT_EQ(row_text(3), padded("!"));
}

// While LPT1's file is the job's (the hook says so), the echo's bytes are
// dropped, and only while it is.
TEST_F(ConsoleTest, PrinterEchoIsDroppedWhileThePrintersFileIsTheJobs) {
  bool jobs = false;
  process.hooks.printer_file_of_job = [&jobs] { return jobs; };
  set_printer_echo(true);
  print_line("before");
  jobs = true;
  print_line("held");
  jobs = false;
  print_line("after");
  set_printer_echo(false);
  process.hooks.printer_file_of_job = nullptr;
  EXPECT_EQ(printer.data, "before\r\nafter\r\n");
  EXPECT_EQ(row_text(2), padded("held"));
}

class RedirectedConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { init_console(&display, &out, true); }
  host::MemoryDisplay display;
  test::StringSink out;
};

TEST_F(RedirectedConsoleTest, BytesGoToStandardOutputWithLineEnds) {
  print_line("abc");
  put_char(10);
  put_char(12);
  put_char(7);
  print_text(std::string("x\x1c\x1f", 3));
  EXPECT_EQ(out.data, std::string("abc\r\n\r\n\x0c\x07x\x1c\x1f", 12));
  EXPECT_EQ(row_text(1), padded(""));  // the display is not written
  EXPECT_EQ(display.bells, 0);         // nothing is interpreted
}

TEST_F(RedirectedConsoleTest, OutputColumnDrivesTheFitRule) {
  struct Case {
    std::string before;  // printed first (print_text)
    std::size_t length;  // then an item of this length
    bool new_line;       // the item starts with CR LF
  };
  const Case cases[] = {
      {std::string(18, 'a'), 70, true},
      {std::string(10, 'a'), 70, false},
      {"", 100, false},
      {"ab\x0b", 80, false},       // 11 resets the column
      {"ab\x0c", 80, false},       // so does 12
      {"a\t", 72, false},          // tab to column 9: 72 columns left
      {"a\t", 73, true},
      {"a\tb\t", 64, false},       // column 17
      {std::string(80, 'a'), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before.size() << " then " << c.length);
    init_console(&display, &out, true);
    out.data.clear();
    print_text(c.before);
    out.data.clear();
    print_text(std::string(c.length, 'z'));
    EXPECT_EQ(out.data, (c.new_line ? "\r\n" : "") + std::string(c.length, 'z'));
  }
}

TEST_F(RedirectedConsoleTest, ScreenOperationsStillWorkOnTheDisplay) {
  fill_rows();
  set_view_rows(0, 99);  // does nothing at all, not even the check
  EXPECT_EQ(console.view.bottom, 24);
  set_view_rows(10, 25);
  EXPECT_EQ(console.view.top, 1);
  set_colours(4, 0);
  locate(20, 5);
  EXPECT_EQ(cursor(), (Cursor{20, 5}));
  clear_view();
  EXPECT_EQ(row_text(1), padded(""));
  EXPECT_EQ(console.cells.at(1, 1).attr, 0x04);
  expect_illegal([] { locate(0, 1); });
  EXPECT_EQ(out.data, "");
}

TEST_F(ConsoleTest, DirectOutputWritesLikeATeletype) {
  fill_rows();
  set_view_rows(10, 25);
  set_colours(2, 0);
  locate(24, 79);
  direct_output("ab");  // b fills row 25, column 1
  EXPECT_EQ(console.cells.at(24, 79), (host::Cell{'a', 0x1E}));  // keeps the cell's attribute
  EXPECT_EQ(console.cells.at(24, 80).ch, 'a' + 1);
  EXPECT_EQ(cursor(), (Cursor{25, 1}));
  direct_output("\r\n*Break*");  // LF on row 25 scrolls the whole screen
  EXPECT_EQ(row_text(1), std::string(80, 'B'));
  EXPECT_EQ(row_text(25).substr(0, 8), "*Break*" + std::string(1, ' '));
  EXPECT_EQ(cursor(), (Cursor{25, 8}));
  direct_output("\b\bX\x07");
  EXPECT_EQ(console.cells.at(25, 6).ch, 'X');
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(cursor(), (Cursor{25, 7}));
}

TEST_F(RedirectedConsoleTest, DirectOutputWritesBytesUnchanged) {
  direct_output("\r\nOverflow\r\n");
  direct_output(std::string("\n\x07", 2));
  EXPECT_EQ(out.data, std::string("\r\nOverflow\r\n\n\x07", 14));
  EXPECT_EQ(row_text(1), padded(""));
}

}  // namespace
}  // namespace splarn
