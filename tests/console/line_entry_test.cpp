// Keyboard line entry: the editor's keys, groups and the 255-byte limit, the
// line-full fix and scrolling, Enter with its flags, the echo rules with
// printer echo and redirected output, redirected input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "console/screen_rows.hpp"
#include "host/key_decoder.hpp"
#include "host/host_state.hpp"
#include "runtime/process.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

namespace k = host::keys;
using host::Key;

using test::padded;
using test::row_text;

// Typed characters as keys.
std::vector<Key> typed(const std::string& s) {
  std::vector<Key> v;
  for (unsigned char c : s) v.push_back(host::make_key(0, c));
  return v;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records the display's cursor at each full drawing, that is at each wait.
class RecordingDisplay final : public host::Display {
 public:
  struct Shown {
    bool visible;
    host::CursorShape shape;
    int row, column;
  };
  bool present(const host::ScreenCells&) override { return true; }
  void present_now(const host::ScreenCells& cells) override {
    shown.push_back({cells.cursor_visible, cells.cursor_shape, cells.cursor_row,
                     cells.cursor_column});
  }
  void redraw(const host::ScreenCells& cells) override { present_now(cells); }
  void bell() override { ++bells; }
  std::vector<Shown> shown;
  int bells = 0;
};

class LineEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_watcher();
    init_console(&display, nullptr, false, &printer);
    init_line_entry(nullptr);
    process.input.keys = &keys;
    set_view_rows(10, 25);
    locate(12, 1);
  }
  void TearDown() override {
    process.input.keys = nullptr;
    test::reset_watcher();
  }
  void push(const std::vector<Key>& ks, std::uint64_t at = 0) {
    for (Key key : ks) keys.push(key, at);
  }
  // One key per tick, so that no two are waiting together.
  void push_one_by_one(const std::vector<Key>& ks) {
    for (Key key : ks) keys.push(key, ++next_tick);
  }
  test::VirtualClock clock;
  test::ScriptedKeys keys{clock};
  RecordingDisplay display;
  test::StringSink printer;
  std::uint64_t next_tick = clock.now;
};

TEST_F(LineEntryTest, EditingKeys) {
  struct Case {
    const char* what;
    std::vector<Key> keys;  // Enter follows
    std::string text;
    int column;  // of the cursor on row 12 after Enter (flags 3)
    int bells;
  };
  const Case cases[] = {
      {"overwrite", typed("abc") + std::vector<Key>{k::left, k::left} + typed("X"), "aXc", 3, 0},
      {"insert", typed("abc") + std::vector<Key>{k::left, k::left, k::ins} + typed("X"), "aXbc", 3, 0},
      {"Left ends insert", typed("abc") + std::vector<Key>{k::ins, k::left, k::left} + typed("X"), "aXc", 3, 0},
      {"Ctrl+R toggles insert", typed("abc") + std::vector<Key>{k::left} + typed("\x12X"), "abXc", 4, 0},
      {"Backspace at 0 deletes the first byte", typed("abc") + std::vector<Key>{k::home, k::backspace}, "bc", 1, 0},
      {"Backspace", typed("abc") + std::vector<Key>{k::backspace}, "ab", 3, 0},
      {"Backspace in the middle", typed("abc") + std::vector<Key>{k::left, k::backspace}, "ac", 2, 0},
      {"Backspace on nothing", std::vector<Key>{k::backspace}, "", 1, 0},
      {"Right at the end types a blank", typed("abc") + std::vector<Key>{k::right}, "abc ", 5, 0},
      {"Right in the text", typed("abc") + std::vector<Key>{k::home, k::right} + typed("X"), "aXc", 3, 0},
      {"Tab at 3: 5 blanks", typed("abc") + std::vector<Key>{k::tab} + typed("x"), "abc     x", 10, 0},
      {"Tab at 8: 8 blanks", typed("abcdefgh") + std::vector<Key>{k::tab}, "abcdefgh        ", 17, 0},
      {"Tab inserts in insert mode", typed("ab") + std::vector<Key>{k::home, k::ins, k::tab}, "        ab", 9, 0},
      {"Ctrl+Left to the second word", typed("one two") + std::vector<Key>{k::ctrl_left} + typed("X"), "one Xwo", 6, 0},
      {"Ctrl+Left twice to 0", typed("one two") + std::vector<Key>{k::ctrl_left, k::ctrl_left} + typed("X"), "Xne two", 2, 0},
      {"Ctrl+B over blanks", typed("ab  ") + typed("\x02") + typed("X"), "Xb  ", 2, 0},
      {"Ctrl+Right", typed("one two") + std::vector<Key>{k::home, k::ctrl_right} + typed("X"), "one Xwo", 6, 0},
      {"Ctrl+F to the end", typed("one two") + std::vector<Key>{k::home} + typed("\x06\x06X"), "one twoX", 9, 0},
      {"Word bytes are letters and digits", typed("a1.b2") + std::vector<Key>{k::ctrl_left} + typed("X"), "a1.X2", 5, 0},
      {"Esc erases", typed("name") + std::vector<Key>{k::esc}, "", 1, 0},
      {"Ctrl+U erases", typed("name") + typed("\x15") + typed("xy"), "xy", 3, 0},
      {"Ctrl+End cuts", typed("abcdef") + std::vector<Key>{k::left, k::left, k::left, k::ctrl_end}, "abc", 4, 0},
      {"Ctrl+E cuts", typed("abcdef") + std::vector<Key>{k::home} + typed("\x05"), "", 1, 0},
      {"Del", typed("abc") + std::vector<Key>{k::home, k::del}, "bc", 1, 0},
      {"Del at the end", typed("abc") + std::vector<Key>{k::del}, "abc", 4, 0},
      {"Home, Ctrl+K", typed("abc") + std::vector<Key>{k::home} + typed("X") + typed("\x0bY"), "Ybc", 2, 0},
      {"End, Ctrl+N", typed("abc") + std::vector<Key>{k::home, k::end} + typed("X\x0e"), "abcX", 5, 0},
      {"Ctrl+] and Ctrl+\\", typed("abc\x1d\x1d\x1cX"), "abX", 4, 0},
      {"Left at 0", std::vector<Key>{k::left} + typed("a"), "a", 2, 0},
      {"Up, Down, PgUp ring", typed("ab") + std::vector<Key>{k::up, k::down, k::page_up}, "ab", 3, 3},
      {"bell codes", typed("\x07\x0c\x1e\x1f") + std::vector<Key>{k::ctrl_page_down, k::ctrl_home}, "", 1, 6},
      {"beep keys", std::vector<Key>{k::shift_f(1), k::ctrl_f(12), k::alt_f(5), k::alt_letter('q'),
                                      k::alt_digit(0), k::alt_minus, k::shift_tab, k::page_down,
                                      k::ctrl_page_up, k::ctrl_prtsc, k::ctrl_2}, "", 1, 11},
      {"F1 to F12 are silent", std::vector<Key>{k::f(1), k::f(10), k::f(11), k::f(12)} + typed("a"), "a", 2, 0},
      {"unknown keys are ignored", std::vector<Key>{k::ctrl_up, 0x0000, k::alt_home} + typed("a"), "a", 2, 0},
      {"Ctrl+J does nothing", typed("a\x0a" "b"), "ab", 3, 0},
      // (19 and 16 are the watcher's Ctrl+S and Ctrl+P on a terminal.)
      {"Ctrl letters that are text", typed("a\x01\x04\x0f\x11\x16\x17\x18\x19\x1a"),
       "a\x01\x04\x0f\x11\x16\x17\x18\x19\x1a", 11, 0},
      {"224 and 240 typed are prefixes", typed("a\xe0\xf0" "b"), "ab", 3, 0},
      {"a grey key after the 224 prefix", typed("ab") + std::vector<Key>{0x4BE0} + typed("X"), "aX", 3, 0},
      {"other high bytes are text", typed("\x80\xfe\xff"), "\x80\xfe\xff", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    display.bells = 0;
    push_one_by_one(c.keys + std::vector<Key>{k::enter});
    EXPECT_EQ(read_console_line("", 3), c.text);
    EXPECT_EQ(row_text(12), padded(c.text));
    EXPECT_EQ(console.cells.cursor_row, 12);
    EXPECT_EQ(console.cells.cursor_column, c.column);
    EXPECT_EQ(display.bells, c.bells);
  }
}

TEST_F(LineEntryTest, KeysAlreadyWaitingGiveTheSameText) {
  // (The keyboard buffer holds 15 keys: two bursts.)
  push(typed("one two") + std::vector<Key>{k::ctrl_left, k::ins} + typed("big "));
  push({k::end, k::backspace, k::enter}, clock.now + 1);
  EXPECT_EQ(read_console_line("", 3), "one big tw");
  EXPECT_EQ(row_text(12), padded("one big tw"));
  EXPECT_EQ(console.cells.cursor_column, 11);
}

TEST_F(LineEntryTest, EnterFlags) {
  push(typed("abc") + std::vector<Key>{k::enter});
  EXPECT_EQ(read_console_line("", 3), "abc");
  EXPECT_EQ(console.cells.cursor_row, 12);
  EXPECT_EQ(console.cells.cursor_column, 4);
  push(typed("abc") + std::vector<Key>{k::left, k::enter});
  EXPECT_EQ(read_console_line("", 3), "abc");  // stays where Enter was pressed
  EXPECT_EQ(console.cells.cursor_column, 6);
  push(typed("de") + std::vector<Key>{k::enter});
  EXPECT_EQ(read_console_line("", 1), "de");
  EXPECT_EQ(console.cells.cursor_row, 13);
  EXPECT_EQ(console.cells.cursor_column, 1);
  EXPECT_EQ(row_text(12), padded("abcabde"));
}

TEST_F(LineEntryTest, PromptIsWrittenWithoutTheFitRule) {
  locate(12, 75);
  push(typed("x") + std::vector<Key>{k::enter});
  EXPECT_EQ(read_console_line("Name: ??", 3), "x");
  EXPECT_EQ(row_text(12).substr(74), "Name: ");
  EXPECT_EQ(row_text(13), padded("??x"));
}

TEST_F(LineEntryTest, TwoHundredFiftyFiveBytesAndNoMore) {
  push_one_by_one(typed(std::string(255, 'a')) + typed("z") + std::vector<Key>{k::enter});
  EXPECT_EQ(read_console_line("", 3), std::string(255, 'a'));
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(row_text(14), std::string(80, 'a'));
  EXPECT_EQ(row_text(15), padded(std::string(15, 'a')));
  EXPECT_EQ(console.cells.cursor_row, 15);
  EXPECT_EQ(console.cells.cursor_column, 16);
}

TEST_F(LineEntryTest, WaitingKeysAreRefusedTogether) {
  // 241 typed one by one, then a full buffer of 15 waiting together: 256
  // would pass the limit, so all 15 are refused with one bell.
  push_one_by_one(typed(std::string(241, 'a')));
  push(typed(std::string(15, 'b')), ++next_tick);
  keys.push(k::enter, ++next_tick);
  EXPECT_EQ(read_console_line("", 3), std::string(241, 'a'));
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(row_text(15), padded(std::string(1, 'a')));
}

TEST_F(LineEntryTest, RightAndTabAtTheLimit) {
  push_one_by_one(typed(std::string(250, 'a')) + std::vector<Key>{k::tab} +
                  typed("bcdef") + std::vector<Key>{k::right, k::enter});
  // Tab at 250 wants 6 blanks: refused.  Five letters reach 255; Right at the
  // end is refused too.
  EXPECT_EQ(read_console_line("", 3), std::string(250, 'a') + "bcdef");
  EXPECT_EQ(display.bells, 2);
}

TEST_F(LineEntryTest, ReachingColumnEightyOfTheLastRowScrolls) {
  for (int r = 10; r <= 25; ++r) {
    locate(r, 1);
    print_text(std::string(1, char('A' + r)));
  }
  locate(25, 75);
  push_one_by_one(typed("abcdef"));
  keys.push(k::enter, ++next_tick);
  EXPECT_EQ(read_console_line("", 3), "abcdef");
  EXPECT_EQ(row_text(24), padded("Z") .substr(0, 74) + "abcdef");
  EXPECT_EQ(row_text(25), padded(""));
  EXPECT_EQ(row_text(10), padded("L"));  // the view port moved up one row
  EXPECT_EQ(console.cells.cursor_row, 25);
  EXPECT_EQ(console.cells.cursor_column, 1);
  // The cursor the user saw while waiting for Enter stood on that cell too.
  ASSERT_FALSE(display.shown.empty());
  EXPECT_EQ(display.shown.back().row, 25);
  EXPECT_EQ(display.shown.back().column, 1);
}

TEST_F(LineEntryTest, EditingAcrossRows) {
  locate(12, 78);
  push(typed("abcdef") + std::vector<Key>{k::home, k::del, k::end} + typed("g"));
  push({k::left, k::left, k::left, k::left, k::backspace, k::enter}, clock.now + 1);
  EXPECT_EQ(read_console_line("", 3), "bdefg");
  EXPECT_EQ(row_text(12).substr(77), "bde");
  EXPECT_EQ(row_text(13), padded("fg"));
  EXPECT_EQ(console.cells.cursor_row, 12);
  EXPECT_EQ(console.cells.cursor_column, 79);
}

TEST_F(LineEntryTest, CursorIsShownOnlyWhileWaiting) {
  push_one_by_one(typed("a") + std::vector<Key>{k::ins} + typed("b") + std::vector<Key>{k::enter});
  read_console_line("", 3);
  ASSERT_EQ(display.shown.size(), 4u);
  const host::CursorShape shapes[] = {host::CursorShape::underline, host::CursorShape::underline,
                                      host::CursorShape::half_block, host::CursorShape::half_block};
  const int columns[] = {1, 2, 2, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(display.shown[i].visible) << i;
    EXPECT_EQ(display.shown[i].shape, shapes[i]) << i;
    EXPECT_EQ(display.shown[i].column, columns[i]) << i;
  }
  EXPECT_FALSE(console.cells.cursor_visible);
}

TEST_F(LineEntryTest, CtrlTTogglesTheKeyLine) {
  push(typed("\x14") + typed("a") + std::vector<Key>{k::enter});
  read_console_line("", 3);
  EXPECT_TRUE(console.key_line_on);
  EXPECT_EQ(row_text(25).substr(0, 18), "1       2       3 ");
  push(typed("\x14") + std::vector<Key>{k::enter});
  read_console_line("", 3);
  EXPECT_FALSE(console.key_line_on);
  EXPECT_EQ(row_text(25), padded(""));
}

TEST_F(LineEntryTest, CtrlCTypedMovesToTheEndAndBreaks) {
  // A character 3 that reaches the buffer (the watcher takes only the
  // terminal's Ctrl+C key).
  push(typed("abc") + std::vector<Key>{k::home, host::make_key(0, 3)});
  EXPECT_THROW(read_console_line("", 3), BreakRequest);
  EXPECT_EQ(row_text(12), padded("abc"));
  EXPECT_EQ(console.cells.cursor_column, 4);
}

TEST_F(LineEntryTest, BreakWhileWaitingEndsTheEntry) {
  push(typed("abc"));
  keys.push(k::ctrl_c, clock.now + 5);  // the watcher takes it
  EXPECT_THROW(read_console_line("", 3), BreakRequest);
  EXPECT_EQ(row_text(12), padded("abc"));
}

TEST_F(LineEntryTest, KeyboardThatEndsIsTheEndOfInput) {
  push(typed("abc"));
  try {
    read_console_line("", 3);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, err::input_past_end);
  }
}

TEST_F(LineEntryTest, PrinterEchoGetsTheFinishedLineOnce) {
  set_printer_echo(true);
  push(typed("abX") + std::vector<Key>{k::backspace} + typed("c") +
       std::vector<Key>{k::left, k::enter});
  EXPECT_EQ(read_console_line("", 3), "abc");
  EXPECT_EQ(printer.data, "abc");
  EXPECT_EQ(console.cells.cursor_column, 3);
  push(typed("de") + std::vector<Key>{k::enter});
  read_console_line("", 1);
  EXPECT_EQ(printer.data, "abcde\r\n");
}

class RedirectedEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_watcher();
    init_console(&display, &out, true);
    set_view_rows(10, 25);
    locate(12, 1);
  }
  ByteString read(const std::string& input, std::uint16_t flags = 3) {
    source.data = input;
    source.pos = 0;
    init_line_entry(&source);
    return read_console_line("", flags);
  }
  test::VirtualClock clock;
  test::ScriptedKeys keys{clock};
  host::MemoryDisplay display;
  test::StringSink out;
  test::StringSource source{""};
};

TEST_F(RedirectedEntryTest, BytesAreTypedCharacters) {
  struct Case { std::string input, text; };
  const Case cases[] = {
      {"abc\r", "abc"},
      {"a\nb\r", "ab"},                       // LF does nothing
      {"abc\x1bxy\r", "xy"},                  // Esc erases
      {std::string("a\0b\r", 4), "a\xfe" "b"},  // NUL enters as 254
      {"ab\x08" "c\r", "ac"},
      {"abc\x1d\x1dX\r", "aXc"},
      {"abc\r" "def\r", "abc"},               // one line per entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    SetUp();
    out.data.clear();
    EXPECT_EQ(read(c.input), c.text);
    EXPECT_EQ(out.data, c.text);  // the finished line, once, no line end
    EXPECT_EQ(row_text(12), padded(c.text));
  }
}

// A name in UTF-8 is typed as its code page 437 characters, on the screen
// (the cells hold the bytes) as in the text; any other name byte for byte.
TEST_F(RedirectedEntryTest, NamesInUtf8AreTypedAsTheirCodePage437Characters) {
  struct Case { std::string input, text; };
  const Case cases[] = {
      {"r\xC3\xA9s1.txt\r", "r\x82s1.txt"},                  // rés1.txt
      {"R\xC3\x89S1.TXT\r", "R\x90S1.TXT"},                  // RÉS1.TXT
      {"\xC3\xA9t\xC3\xA9\r", "\x82t\x82"},                   // été, from its first byte
      {"ab\xC3\xA9\x08" "c\r", "abc"},                       // editing keys among them
      {"\xC3\xA9\x1b" "x\r", "x"},
      {"r\xC3\xA9s\xC4\x81.txt\r", "r\xC3\xA9s\xC4\x81.txt"},  // ā: not in code page 437
      {"r\xE9s.txt\r", "r\xE9s.txt"},                        // not UTF-8
      {"r\xC3\xA9s\xE9\r", "r\xC3\xA9s\xE9"},                  // partly UTF-8
      {"\xE2\x98\xBA\r", "\x01"},                            // ☺, the glyph of 01h
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    SetUp();
    out.data.clear();
    EXPECT_EQ(read(c.input), c.text);
    EXPECT_EQ(row_text(12), padded(c.text));
  }
}

// Each name is taken on its own, and a name's end stays its own: the next
// entry finds the bytes after it.
TEST_F(RedirectedEntryTest, EachNameIsTakenOnItsOwn) {
  EXPECT_EQ(read("\xC3\xA9\r" "\xC3\xA9\xE9\r" "\xC3\x89\r"), "\x82");
  EXPECT_EQ(read_console_line("", 3), "\xC3\xA9\xE9");
  EXPECT_EQ(read_console_line("", 3), "\x90");
  // ♪ is the glyph of 0Dh, which is Enter when typed: the name ends there
  // and what follows it is the next entry's, as typed keys would be.
  EXPECT_EQ(read("a\xE2\x99\xAA" "b\r"), "a");
  EXPECT_EQ(read_console_line("", 3), "b");
}

// The end of the input inside a name in UTF-8: "Input past end of file",
// with the screen and the cursor as for the same name in its code page 437
// bytes.
TEST_F(RedirectedEntryTest, AUtf8NameThatTheInputEndsEndsLikeItsBytes) {
  struct Seen { std::string row; int column; std::uint16_t code; };
  auto ended = [this](const std::string& input) {
    SetUp();
    source.data = input;
    source.pos = 0;
    init_line_entry(&source);
    std::uint16_t code = 0;
    try {
      read_console_line("", 3);
    } catch (const RunTimeError& e) {
      code = e.code;
    }
    return Seen{row_text(12), console.cells.cursor_column, code};
  };
  for (const std::string& tail : {std::string(), std::string(20, 'x')}) {
    const Seen utf8 = ended("r\xC3\xA9s" + tail), bytes = ended("r\x82s" + tail);
    EXPECT_EQ(utf8.code, err::input_past_end);
    EXPECT_EQ(utf8.row, bytes.row);
    EXPECT_EQ(utf8.column, bytes.column);
  }
}

TEST_F(RedirectedEntryTest, GroupsWaitForSixteenBytes) {
  // 300 bytes: 15 groups of 16 fit (240), the next three would pass 255 and
  // are refused, the last 12 fit.
  EXPECT_EQ(read(std::string(300, 'a') + "\r").size(), 252u);
  EXPECT_EQ(display.bells, 3);
}

TEST_F(RedirectedEntryTest, AGroupHoldsAtMostSixteenBytes) {
  // 248, then 17 more: the 17th applies the first 16 (264: refused), and it
  // fits alone.
  EXPECT_EQ(read(std::string(248, 'a') + "\x1d\x1c" + std::string(16, 'b') + "c\r"),
            std::string(248, 'a') + "c");
  EXPECT_EQ(display.bells, 1);
}

TEST_F(RedirectedEntryTest, LineEndFollowsWithoutTheStayFlag) {
  EXPECT_EQ(read("ab\rcd\r", 1), "ab");
  EXPECT_EQ(read_console_line("", 1), "cd");
  EXPECT_EQ(out.data, "ab\r\ncd\r\n");
}

TEST_F(RedirectedEntryTest, TheScreenIsDrawnBeforeTheReadWaits) {
  // A pipe with nothing in it yet before every byte: by the time the read
  // waits, the prompt and the echo so far are on the screen.
  struct WatchedSource final : host::ByteSource {
    std::string data = "ab\x1d" "c\r";
    std::size_t pos = 0;
    bool come = false;  // the next byte has come
    const host::MemoryDisplay* display = nullptr;
    std::vector<long> drawn;  // full drawings done when each byte came
    int read_byte() override {
      if (!come) {
        come = true;
        return not_ready;
      }
      come = false;
      drawn.push_back(display->full_presents);
      return pos < data.size() ? (unsigned char)data[pos++] : -1;
    }
  } watched;
  watched.display = &display;
  int waits = 0;
  test::TwinHost twin;
  twin.on_sleep = [&](int) { ++waits; };
  process.services = &twin;
  init_line_entry(&watched);
  const long before = display.full_presents;
  EXPECT_EQ(read_console_line("? ", 3), "ac");
  ASSERT_EQ(watched.drawn.size(), 5u);
  EXPECT_EQ(waits, 5);
  long last = before;
  for (long d : watched.drawn) {
    EXPECT_GT(d, last);
    last = d;
  }
  process.services = &host::bare_host();
}

TEST_F(RedirectedEntryTest, ARequestWhileTheReadWaitsIsTakenThere) {
  // A request came while nothing was there to read: it is taken as while
  // the keyboard editor waits, not as the end of the input.  Ctrl+P flips the printer
  // echo and the entry goes on; Ctrl+C breaks; the host's end ends the run.
  struct Interrupting final : host::ByteSource {
    std::atomic<bool> host::WatcherFlags::*flag = nullptr;
    int reads = 0;
    int read_byte() override {
      ++reads;
      if (reads == 3) {
        (host::state.watcher.*flag).store(true);
        host::state.watcher.request_waiting.store(true);
        return not_ready;
      }
      return reads == 5 ? '\r' : 'a';
    }
  } source;
  int flips = 0;
  process.hooks.toggle_printer_echo = [&] { ++flips; };
  init_line_entry(&source);

  source.flag = &host::WatcherFlags::echo_request;
  EXPECT_EQ(read_console_line("", 3), "aaa");
  EXPECT_EQ(flips, 1);

  test::reset_watcher();
  source.reads = 0;
  source.flag = &host::WatcherFlags::break_request;
  EXPECT_THROW(read_console_line("", 3), BreakRequest);
  EXPECT_EQ(source.reads, 3);

  test::reset_watcher();
  source.reads = 0;
  source.flag = &host::WatcherFlags::terminate_request;
  EXPECT_THROW(read_console_line("", 3), TerminateRequest);
  EXPECT_EQ(source.reads, 3);
  test::reset_watcher();
  process.hooks.toggle_printer_echo = nullptr;
}

// A console set up afresh (the console floor's one reset) reads lines from
// the keys again and has heard of no lone line feed, whatever line entry
// read before it; the CR before the last LF is forgotten too.
TEST_F(RedirectedEntryTest, AFreshConsoleForgetsTheRedirectedInputBefore) {
  EXPECT_EQ(read("a\nb\r"), "ab");
  ASSERT_TRUE(redirected_lone_line_feed());
  init_console(&display, &out, true);
  EXPECT_FALSE(redirected_lone_line_feed());
  process.input.keys = &keys;
  keys.push_text("k\r");
  EXPECT_EQ(read_console_line("", 3), "k");
  process.input.keys = nullptr;
}

TEST_F(RedirectedEntryTest, EndOfInputIsAnError) {
  // The position first moves to the end of the text: the cursor stands
  // after it when the error is raised.  Bytes still pending in a group were
  // never applied, so they are not part of that text.
  struct Case { std::string input; int column; };
  const Case cases[] = {{"", 1}, {"abc", 1}, {"ab\x1b", 1}, {"abc\x1d\x1d", 4}, {"abcd\x0b", 5},
                        {"abc\x1d\x1d" "de", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    SetUp();
    try {
      read(c.input);
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, err::input_past_end);
    }
    EXPECT_EQ(console.cells.cursor_row, 12);
    EXPECT_EQ(console.cells.cursor_column, c.column);
  }
  EXPECT_EQ(out.data, "");
}

}  // namespace
}  // namespace splarn
