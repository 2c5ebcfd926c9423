// Linux line ends (SPLARN_LINE_ENDS=LF) on the files floor: the lines and
// their ends as read at every buffer size (a CR LF cut by a refill among
// them), the fields of a parameter file, and the lines written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/read.hpp"
#include "files/temp_channel.hpp"
#include "files/temp_drive.hpp"
#include "files/write.hpp"
#include "host/line_ends.hpp"

namespace splarn {
namespace {

using test::TempChannel;
using namespace std::string_literals;

// Linux line ends for the test's length, the program's own rules after.
struct LinuxLineEnds {
  LinuxLineEnds() { host::set_line_ends(host::LineEnds::lf); }
  ~LinuxLineEnds() { host::set_line_ends(host::LineEnds::crlf); }
};

struct Line {
  std::string text;
  LineEnd end;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << '"' << l.text << "\" " << (l.end == LineEnd::crlf ? "CRLF" : l.end == LineEnd::lf ? "LF" : "none");
}

const LineEnd crlf = LineEnd::crlf, lf = LineEnd::lf, none = LineEnd::none;

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<Line> lines;
};

const std::vector<LineCase> line_cases = {
    {"empty file", "", {}},
    {"LF lines", "one\ntwo\n", {{"one", lf}, {"two", lf}}},
    {"CR LF lines", "one\r\ntwo\r\n", {{"one", crlf}, {"two", crlf}}},
    {"mixed, and empty lines", "a\n\r\n\nb\r\n", {{"a", lf}, {"", crlf}, {"", lf}, {"b", crlf}}},
    {"last line without an end", "a\nb", {{"a", lf}, {"b", none}}},
    {"a CR at the very end is text", "a\nb\r", {{"a", lf}, {"b\r", none}}},
    {"lone CRs are text", "a\rb\r\rc\r\n\r", {{"a\rb\r\rc", crlf}, {"\r", none}}},
    {"CR CR LF: one CR is text", "a\r\r\n", {{"a\r", crlf}}},
    {"LF CR: the CR begins the next line", "a\n\rb\n", {{"a", lf}, {"\rb", lf}}},
    {"1Ah is data", "a\x1A" "b\n\x1A", {{"a\x1A" "b", lf}, {"\x1A", none}}},
    {"NUL is data", "a\0b\n\0"s, {{"a\0b"s, lf}, {"\0"s, none}}},
    {"bytes above 7Fh", "\x80\xFF\xE9\n", {{"\x80\xFF\xE9", lf}}},
};

TEST(LinuxLines, FileBytesGiveTheseLinesAndEndsAtAnyBlockSize) {
  LinuxLineEnds linux_rules;
  for (const auto& c : line_cases) {
    for (std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(read_block_size)}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      TempChannel t(c.bytes, block);
      std::vector<Line> got;
      while (at_end(t.number()) == 0 && got.size() < 100) {
        std::string s;
        t.select();
        read_line(s);
        got.push_back({s, line_end_read()});
      }
      EXPECT_EQ(got, c.lines);
      std::string s = "kept";
      t.select();
      EXPECT_EQ(test::error_of([&] { read_line(s); }), err::input_past_end);
      EXPECT_EQ(s, "kept");
    }
  }
}

// The limit counts the text, not its end: 32767 bytes and CR LF fit, even
// when the CR is the last byte of one read and the LF the first of the next;
// a CR of its own after 32767 bytes does not.
TEST(LinuxLines, StringSpaceCountsNoLineEnd) {
  LinuxLineEnds linux_rules;
  const std::string longest(byte_string_limit, 'x');
  struct Case {
    std::string bytes;
    std::size_t block;
    bool fits;
  };
  const std::vector<Case> cases = {
      {longest + "\n", read_block_size, true},
      {longest + "\r\n", read_block_size, true},
      {longest + "\r\n", byte_string_limit + 1, true},
      {longest, read_block_size, true},
      {longest + "x\n", read_block_size, false},
      {longest + "\r\r\n", read_block_size, false},
      {longest + "\r", byte_string_limit + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes, block " + std::to_string(c.block));
    TempChannel t(c.bytes, c.block);
    std::string s;
    t.select();
    EXPECT_EQ(test::error_of([&] { read_line(s); }), c.fits ? 0 : err::out_of_string_space);
    if (c.fits) {
      EXPECT_EQ(s, longest);
    }
  }
}

// Fields end at a LF as at a CR; CR LF is one end.
TEST(LinuxFields, LineFeedsEndFields) {
  LinuxLineEnds linux_rules;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"LF lines", "a.txt\nb.txt\nc.txt\n", {"a.txt", "b.txt", "c.txt"}},
      {"CR LF lines", "a.txt\r\nb.txt\r\nc.txt\r\n", {"a.txt", "b.txt", "c.txt"}},
      {"an empty LF line is an empty field", "a\n\nc\n", {"a", "", "c"}},
      {"comma then LF", "a,\nb\n", {"a", "", "b"}},
      {"blanks around, the last without an end", "  a  \n b", {"a", "b"}},
      {"after a quoted name", "\"x, y\"  \nz\n", {"x, y", "z"}},
      {"a quoted name keeps its LF", "\"a\nb\"\nc\n", {"a\nb", "c"}},
      {"1Ah is part of a name", "a\x1A" "b\n", {"a\x1A" "b"}},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t(1), std::size_t(read_block_size)}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      TempChannel t(c.bytes, block, 1);
      for (const std::string& want : c.fields) {
        std::string got = "<none>";
        t.select();
        ASSERT_EQ(test::error_of([&] { read_field(got); }), 0);
        end_input();
        EXPECT_EQ(got, want);
      }
      std::string more;
      t.select();
      EXPECT_EQ(test::error_of([&] { read_field(more); }), err::input_past_end);
      end_input();
    }
  }
}

// Each line written with the end it is given; a line without one gets a LF
// only when another line follows it; the default end is LF.
TEST(LinuxWrite, EachLineWithItsEnd) {
  test::TempDrive d;
  LinuxLineEnds linux_rules;
  open_channel("out", 3, OpenMode::output);
  write_line(3, "header");
  write_line(3, "a", LineEnd::crlf);
  write_line(3, "b", LineEnd::lf);
  write_line(3, "c", LineEnd::none);
  write_line(3, "d", LineEnd::none);
  write_line(3, std::string(600, 'e'), LineEnd::crlf);
  write_line(3, "last", LineEnd::none);
  close_channels();
  EXPECT_EQ(d.read("out"), "header\na\r\nb\nc\nd\n" + std::string(600, 'e') + "\r\nlast");
}

TEST(LinuxWrite, TheProgramsOwnRulesEndEveryLineInCrLf) {
  test::TempDrive d;
  open_channel("out", 3, OpenMode::output);
  write_line(3, "a", LineEnd::lf);
  write_line(3, "b", LineEnd::none);
  write_line(3, "c");
  close_channels();
  EXPECT_EQ(d.read("out"), "a\r\nb\r\nc\r\n");
}

}  // namespace
}  // namespace splarn
