// The part-file header: written byte for byte, and skipped as four lines
// whatever they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/header.hpp"
#include "files/read.hpp"
#include "files/temp_drive.hpp"
#include "files/write.hpp"

namespace splarn {
namespace {

using test::error_of;
using test::TempDrive;

// The parentheses matter: with braces the string would hold two characters, one of value 80 and a
// '=', instead of eighty '='.
const std::string rule(80, '=');

TEST(PartHeader, IsTheFourLinesByteForByte) {
  TempDrive d;
  open_channel("part1.txt", 3, OpenMode::output);
  write_part_header(3);
  write_line(3, "body");
  // Closing comes before the read, so that the comparison sees the finished file.
  close_channels();
  const std::string bytes = d.read("part1.txt");
  // Two rules of 82 bytes, a title of 63 + 2 and an empty line of 2 make 231; the body adds 6.
  // ASSERT is needed because substr throws when its start lies beyond the end.
  ASSERT_EQ(bytes.size(), 231u + 6u);
  EXPECT_EQ(bytes.substr(0, 82), rule + "\r\n");
  EXPECT_EQ(bytes.substr(82, 63), "SPLARN 1.0 part file - the rebuild drops these first four lines");
  EXPECT_EQ(bytes.substr(145, 2), "\r\n");
  EXPECT_EQ(bytes.substr(147, 82), rule + "\r\n");
  EXPECT_EQ(bytes.substr(229, 2), "\r\n");
  EXPECT_EQ(bytes.substr(231), "body\r\n");
}

TEST(PartHeader, WrittenThenSkippedLeavesTheBody) {
  TempDrive d;
  open_channel("part.txt", 4, OpenMode::output);
  write_part_header(4);
  write_line(4, "first");
  write_line(4, "second");
  close_channels();
  open_channel("part.txt", 2, OpenMode::input);
  skip_part_header(2);
  // The skip leaves no channel selected, so a caller has to call select_input before it reads the
  // body.
  EXPECT_EQ(files.current_channel, nullptr);
  std::string s;
  select_input(2);
  read_line(s);
  EXPECT_EQ(s, "first");
}

TEST(PartHeader, SkipDropsFourLinesOfAnyFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;            // of the skip
    std::vector<std::string> rest;  // lines after the skip
  };
  // A last line without an end still counts as a line, so "d" completes the four. Only CR LF ends
  // a line here: the LF-only file is a single line, and the skip runs out at its second.
  const std::vector<Case> cases = {
      {"empty file", "", err::input_past_end, {}},
      {"one line", "a\r\n", err::input_past_end, {}},
      {"two lines", "a\r\nb\r\n", err::input_past_end, {}},
      {"three lines", "a\r\nb\r\nc\r\n", err::input_past_end, {}},
      {"three lines, the last without an end", "a\r\nb\r\nc", err::input_past_end, {}},
      {"exactly four lines: no body", "a\r\nb\r\nc\r\nd\r\n", 0, {}},
      {"four lines, the last without an end", "a\r\nb\r\nc\r\nd", 0, {}},
      {"five lines", "a\r\nb\r\nc\r\nd\r\nbody\r\n", 0, {"body"}},
      {"edited header of four lines", "--\r\nmine\r\n\r\n\r\nx\r\ny\r\n", 0, {"x", "y"}},
      {"LF-only lines are one line", "a\nb\nc\nd\ne\n", err::input_past_end, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDrive d;
    d.write("p.txt", c.bytes);
    open_channel("p.txt", 3, OpenMode::input);
    // error_of gives 0 when the call raises no error, which is what the successful cases expect.
    EXPECT_EQ(error_of([] { skip_part_header(3); }), c.code);
    // After a failed skip there is no body to compare.
    if (c.code != 0) continue;
    std::vector<std::string> rest;
    while (at_end(3) == 0) {
      std::string s;
      select_input(3);
      read_line(s);
      rest.push_back(s);
    }
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(PartHeader, WritingToAChannelNotOpenForOutputFails) {
  TempDrive d;
  d.write("in.txt", "x\r\n");
  open_channel("in.txt", 2, OpenMode::input);
  // Two different failures: channel 2 is open but for input, while channel 7 was never opened.
  EXPECT_EQ(error_of([] { write_part_header(2); }), err::bad_file_mode);
  EXPECT_EQ(error_of([] { write_part_header(7); }), err::bad_file_name_or_number);
}

}  // namespace
}  // namespace splarn
