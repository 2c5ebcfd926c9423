// Lines, the byte reader and the end test, on channels over temporary files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "files/read.hpp"
#include "files/read_reference.hpp"
#include "files/temp_channel.hpp"
#include "files/temp_drive.hpp"
#include "runtime/process.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

using test::ReferenceReader;
using test::TempChannel;

// Reads lines the way the copy loops do, while at_end says there is more.
std::vector<std::string> lines_until_end(TempChannel& t) {
  std::vector<std::string> out;
  while (at_end(t.number()) == 0) {
    std::string s;
    t.select();
    read_line(s);
    out.push_back(s);
    if (out.size() > 10000) break;  // a reader that never ends
  }
  return out;
}

using namespace std::string_literals;

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::vector<LineCase> line_cases = {
    {"empty file", "", {}},
    {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
    {"last line without an end", "one\r\ntwo", {"one", "two"}},
    {"lone CR ends a line", "a\rb\r", {"a", "b"}},
    {"LF alone stays inside", "a\nb\nc\n", {"a\nb\nc\n"}},
    {"LF CR stays inside", "a\n\rb\r\n", {"a\n\rb"}},
    {"LFs then CR, then CR ends", "a\n\n\rb\rc", {"a\n\n\rb", "c"}},
    {"CR after a stored LF CR ends", "a\n\r\rb", {"a\n\r", "b"}},
    {"NUL breaks the LF run", "a\n\0\rb"s, {"a\n", "b"}},
    {"CR CR LF gives an empty line", "a\r\r\nb\r\n", {"a", "", "b"}},
    {"blank line between", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"CR LF LF: the second LF starts a line", "a\r\n\nb\r\n", {"a", "\nb"}},
    {"NUL bytes vanish", "a\0b\0\r\n\0c\r\n"s, {"ab", "c"}},
    {"a lone NUL after the last line is an empty line", "a\r\n\0"s, {"a", ""}},
    {"1Ah ends the data mid line", "ab\x1A" "cd\r\nef\r\n", {"ab"}},
    {"1Ah first: no lines", "\x1A" "ab\r\n", {}},
    {"1Ah right after a CR", "ab\r\x1A" "cd", {"ab"}},
    {"1Ah between CR and LF", "ab\r\x1A\n", {"ab"}},
    {"bytes above 7Fh and other controls are data", "\x8D\x9A\x1B\x0C\t\xFF\r\n", {"\x8D\x9A\x1B\x0C\t\xFF"}},
    {"1000-byte line", std::string(1000, 'q') + "\r\nz", {std::string(1000, 'q'), "z"}},
};

TEST(ReadLine, FileBytesGiveTheseLinesAtAnyBlockSize) {
  for (const auto& c : line_cases) {
    for (std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(17),
                              std::size_t(read_block_size)}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      TempChannel t(c.bytes, block);
      EXPECT_EQ(lines_until_end(t), c.lines);
      // At the end: the end test stays -1 and a read raises.
      EXPECT_EQ(at_end(t.number()), -1);
      std::string keep = "kept";
      t.select();
      EXPECT_EQ(test::error_of([&] { read_line(keep); }), err::input_past_end);
      EXPECT_EQ(keep, "kept");  // nothing stored
    }
  }
}

TEST(ReadLine, ClearsTheCurrentChannelAndReusesNoStaleText) {
  TempChannel t("long line here\r\nx\r\n");
  std::string s;
  t.select();
  read_line(s);
  EXPECT_EQ(files.current_channel, nullptr);
  t.select();
  read_line(s);
  EXPECT_EQ(s, "x");
}

TEST(ReadLine, WithNoChannelCurrentItIsKeyboardEntry) {
  // Redirected standard input stands in for the keyboard.
  host::MemoryDisplay display;
  test::StringSink out;
  test::StringSource typed("typed name\r\n");
  init_console(&display, &out, true);
  init_line_entry(&typed);
  TempChannel t("from the file\r\n");
  files.current_channel = nullptr;
  std::string s;
  read_line(s);
  EXPECT_EQ(s, "typed name");
  init_line_entry(nullptr);
  t.select();
  read_line(s);  // the file was not touched
  EXPECT_EQ(s, "from the file");
}

TEST(ReadLine, CharacterDeviceTakes1AhAsData) {
  // A character device opened by an ordinary name: 1Ah is an ordinary byte,
  // only the host's empty answer ends the data.
  TempChannel t("a\x1A" "b\r\n\x1A\r\n", read_block_size, 2, /*char_device=*/true);
  EXPECT_EQ(lines_until_end(t), (std::vector<std::string>{"a\x1A" "b", "\x1A"}));
}

TEST(ReadLine, StringSpaceLimit) {
  struct Case {
    std::size_t length;
    std::string end;
    std::uint16_t code;
  };
  for (const Case& c : {Case{32767, "\r\n", 0}, Case{32767, "", 0}, Case{32768, "\r\n", err::out_of_string_space},
                        Case{32766, "\n", 0}, Case{32767, "\n", err::out_of_string_space}}) {
    for (std::size_t block : {std::size_t(512), std::size_t(read_block_size)}) {
      SCOPED_TRACE(std::to_string(c.length) + " bytes + " + std::to_string(c.end.size()) + ", block " +
                   std::to_string(block));
      TempChannel t(std::string(c.length, 'x') + c.end, block);
      std::string s;
      t.select();
      EXPECT_EQ(test::error_of([&] { read_line(s); }), c.code);
      if (c.code == 0) {
        EXPECT_EQ(s.size(), c.length + (c.end == "\n" ? 1 : 0));
      }
    }
  }
}

TEST(ReadLine, AnEndlessLineStopsWithinOneBlockOfTheLimit) {
  // 4 MB without a CR: the read gives up near the limit instead of taking
  // the whole file into memory.
  TempChannel t(std::string(4 << 20, 'y'));
  std::string s;
  t.select();
  EXPECT_EQ(test::error_of([&] { read_line(s); }), err::out_of_string_space);
  EXPECT_LE(t.host_offset(), off_t(byte_string_limit + read_block_size));
  EXPECT_TRUE(s.empty());
}

TEST(AtEnd, AsksTheHostNothingWhileDataIsBuffered) {
  TempChannel t("a\r\nbc\r\n", 4);  // the first block holds "a\r\nb"
  std::string s;
  t.select();
  read_line(s);
  ASSERT_EQ(t.host_offset(), 4);
  EXPECT_EQ(at_end(t.number()), 0);
  EXPECT_EQ(t.host_offset(), 4);
  EXPECT_EQ(at_end(t.number()), 0);  // consumes nothing
  t.select();
  read_line(s);
  EXPECT_EQ(s, "bc");
}

TEST(AtEnd, TheEndOfTheDataIsForGood) {
  // Data added to the file after the end was met is never read, whether
  // the end was the host's empty answer or a 1Ah mark.
  for (std::string first : {"a\r\n", "a\r\n\x1A"}) {
    TempChannel t(first);
    EXPECT_EQ(lines_until_end(t), std::vector<std::string>{"a"});
    t.append("more\r\n");
    EXPECT_EQ(at_end(t.number()), -1);
    std::string s;
    t.select();
    EXPECT_EQ(test::error_of([&] { read_line(s); }), err::input_past_end);
  }
}

TEST(AtEnd, ChannelErrors) {
  EXPECT_EQ(test::error_of([] { at_end(9); }), err::bad_file_name_or_number);
  EXPECT_EQ(test::error_of([] { at_end(0); }), err::bad_file_name_or_number);
  TempChannel t("data", read_block_size, 5);
  t.channel().mode = OpenMode::output;
  EXPECT_EQ(test::error_of([&] { at_end(5); }), err::bad_file_mode);
}

TEST(ReadByte, TheMarkStaysUnreadAndUnreadGivesTheByteBack) {
  TempChannel t("ab\x1A" "c", 2);
  Channel& ch = t.channel();
  EXPECT_EQ(read_byte(ch), 'a');
  EXPECT_EQ(read_byte(ch), 'b');
  unread_byte(ch);
  EXPECT_EQ(read_byte(ch), 'b');
  EXPECT_EQ(read_byte(ch), -1);  // refill: "\x1A" "c"
  EXPECT_FALSE(ch.more_input);
  EXPECT_EQ(ch.next, 0u);  // the mark is still the next byte
  EXPECT_EQ(ch.buffer[ch.next], 0x1A);
}

TEST(ReadLine, ChannelsOpenedByName) {
  // The channel as open_channel sets it up: a disk file, and the
  // operating-system name NUL, a character device that reads as empty.
  test::TempDrive d;
  d.write("DOC.TXT", "one\r\n\x1A" "two\r\n");
  open_channel("doc.txt", 2, OpenMode::input);
  open_channel("nul", 3, OpenMode::input);
  std::string s;
  select_input(2);
  read_line(s);
  EXPECT_EQ(s, "one");
  EXPECT_EQ(at_end(2), -1);
  EXPECT_EQ(at_end(3), -1);
  select_input(3);
  EXPECT_EQ(test::error_of([&] { read_line(s); }), err::input_past_end);
}

// On a named device the CR ends the line and nothing more is read: the LF
// after it starts the next line.  The same bytes in a file give two lines.
TEST(ReadLine, NamedDeviceReadsNothingAfterTheCr) {
  test::TempDrive d;
  test::reset_watcher();
  test::VirtualClock clock;
  test::ScriptedKeys keys(clock);
  keys.push_text("ab\r\ncd\r\n\re\0f\r"s);
  host::KeySource* saved = process.input.keys;
  process.input.keys = &keys;
  open_channel("KYBD:", 2, OpenMode::input);
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    std::string s;
    select_input(2);
    EXPECT_EQ(test::error_of([&] { read_line(s); }), 0) << "line " << i;
    EXPECT_EQ(files.current_channel, nullptr);
    got.push_back(s);
  }
  process.input.keys = saved;
  close_channels();
  EXPECT_EQ(got, (std::vector<std::string>{"ab", "\ncd", "\n\ref"}));
  TempChannel file("ab\r\ncd\r\n");
  EXPECT_EQ(lines_until_end(file), (std::vector<std::string>{"ab", "cd"}));
}

TEST(AtEnd, NamedDevicesAnswerForThemselves) {
  test::TempDrive d;
  struct Case {
    const char* name;
    OpenMode mode;
    std::uint16_t code;
  };
  ::setenv("SPLARN_LPT2", d.path("printer").c_str(), 1);
  ChannelNumber n = 1;
  for (const Case& c : {Case{"KYBD:", OpenMode::input, err::illegal_function_call},
                        Case{"SCRN:", OpenMode::output, err::illegal_function_call},
                        Case{"LPT2:", OpenMode::output, err::illegal_function_call},
                        Case{"CONS:", OpenMode::output, err::bad_file_mode}}) {
    SCOPED_TRACE(c.name);
    open_channel(c.name, n, c.mode);
    EXPECT_EQ(test::error_of([&] { at_end(n); }), c.code);
    ++n;
  }
  ::unsetenv("SPLARN_LPT2");
}

// --- The buffered reader against the byte-at-a-time model --------------

// Reads the whole file both ways, comparing every end test and line.
void expect_same_as_reference(const std::string& bytes, std::size_t block, bool char_device) {
  ReferenceReader ref(bytes, char_device);
  TempChannel t(bytes, block, 2, char_device);
  for (int n = 0;; ++n) {
    ASSERT_LT(n, 100000);
    bool ref_end = ref.at_end();
    ASSERT_EQ(at_end(t.number()) == -1, ref_end) << "end test before line " << n;
    auto want = ref.line();
    std::string got = "<none>";
    t.select();
    std::uint16_t code = test::error_of([&] { read_line(got); });
    if (!want) {
      ASSERT_EQ(code, err::input_past_end) << "line " << n;
      return;
    }
    ASSERT_EQ(code, 0) << "line " << n;
    ASSERT_EQ(got, *want) << "line " << n;
  }
}

TEST(ReadLine, MatchesTheByteAtATimeModelOnRandomInput) {
  std::mt19937 rng(20240611);
  const std::string alphabet = "\r\r\n\n\0\x1A" "aaaaaaaabc \t\x8D"s;
  for (int iter = 0; iter < 1500; ++iter) {
    std::size_t len = rng() % 400;
    std::string bytes;
    for (std::size_t i = 0; i < len; ++i) bytes.push_back(alphabet[rng() % alphabet.size()]);
    // Keep most files free of the mark so that they are read to their end.
    if (rng() % 4 != 0) std::erase(bytes, '\x1A');
    std::size_t block = (iter % 5 == 0) ? read_block_size : 1 + rng() % 40;
    SCOPED_TRACE("iteration " + std::to_string(iter) + ", block " + std::to_string(block));
    expect_same_as_reference(bytes, block, iter % 7 == 3);
    if (HasFatalFailure()) return;
  }
}

TEST(ReadLine, MatchesTheModelWhereStopsMeetBlockAndVectorEdges) {
  // Long plain runs with line-end combinations placed on and around the
  // 16- and 32-byte scan widths and the refill boundaries.
  const std::vector<std::string> ends = {"\r\n", "\r", "\n", "\n\r", "\r\r\n", "\n\n\r\r", "\0"s, "\r\0\n"s, "\x1A"};
  for (std::size_t block : {std::size_t(16), std::size_t(31), std::size_t(32), std::size_t(33), std::size_t(64)}) {
    for (const auto& e : ends) {
      for (std::size_t run = 0; run <= 66; ++run) {
        std::string bytes = std::string(run, 'r') + e + std::string(run % 7, 's') + e + "tail";
        SCOPED_TRACE("block " + std::to_string(block) + ", run " + std::to_string(run));
        expect_same_as_reference(bytes, block, false);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace splarn
