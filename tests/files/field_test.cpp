// Fields of the parameter files: the raw item read from the channel and
// the value taken out of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/read.hpp"
#include "files/temp_channel.hpp"
#include "files/temp_drive.hpp"

namespace splarn {
namespace {

using test::TempChannel;
using namespace std::string_literals;

// One field step as the parameter entry does it.
std::uint16_t field_step(TempChannel& t, std::string& into) {
  // Reading works on the current channel, so each step selects its own first; two channels can
  // then be read in turn.
  t.select();
  // An error comes back as its code, 0 for none, so end_input below runs after a failed read too.
  std::uint16_t code = test::error_of([&] { read_field(into); });
  end_input();
  return code;
}

struct FieldCase {
  const char* name;
  // A std::string and not a C string, so that a case can hold a NUL byte in its middle.
  std::string bytes;
  std::vector<std::string> fields;
  bool then_past_end;  // the next field step raises "Input past end of file"
};

// The comma in "a,\r\nb\r\n" ends the first field and the CR LF ends an empty second one, giving
// "a", "", "b". A LF outside quotes is dropped without ending the field, so LF-only lines join
// into one name. Text after a closing quote is normally left for the next step, as r is in "q" r;
// with a tab before the opening quote the rest of the line goes with the item, and y is never
// returned.
const std::vector<FieldCase> field_cases = {
    {"three CR LF lines", "a.txt\r\nb.txt\r\nc.txt\r\n", {"a.txt", "b.txt", "c.txt"}, true},
    {"three on one line", "a.txt,b.txt,c.txt\r\n", {"a.txt", "b.txt", "c.txt"}, true},
    {"blanks and tabs before, blanks after", "  \t a \r\n\t\tb  ,  c\r\n", {"a", "b", "c"}, true},
    {"a tab after a name stays", "a\t \r\nb\t\r\n", {"a\t", "b\t"}, true},
    {"quoted name keeps commas", "\"x, y\"\r\nz\r\n", {"x, y", "z"}, true},
    {"blanks and a comma after a quoted name", "\"q\"  ,r\r\n", {"q", "r"}, true},
    {"text after a quoted name is the next field", "\"q\" r\r\n", {"q", "r"}, true},
    {"quoted name keeps its line ends", "\"a\r\nb\"\r\nc", {"a\r\nb", "c"}, true},
    {"unterminated quote runs to the end", "\"open, to the end", {"open, to the end"}, true},
    {"quote after a tab", "\t\"x\"y\r\n", {"x"}, true},
    {"empty line gives an empty field", "\r\nb\r\n", {"", "b"}, true},
    {"comma at the end of a line", "a,\r\nb\r\n", {"a", "", "b"}, true},
    {"LF-only lines run together", "a.txt\nb.txt\nc.txt\n", {"a.txtb.txtc.txt"}, true},
    {"CR after LFs is dropped too", "a\n\rb\r\nc\r\n", {"ab", "c"}, true},
    {"NUL dropped", "a\0b\r\n\"c\0d\"\r\n"s, {"ab", "cd"}, true},
    {"only two fields", "one\r\ntwo\r\n", {"one", "two"}, true},
    {"only blanks left", "a\r\n    ", {"a"}, true},
    {"1Ah ends the data", "a\x1A,b\r\n", {"a"}, true},
    {"a fourth line is left alone", "a\r\nb\r\nc\r\nd\r\n", {"a", "b", "c", "d"}, true},
    {"the last field without a line end", "a\r\nb", {"a", "b"}, true},
};

TEST(ReadField, FileBytesGiveTheseFieldsAtAnyBlockSize) {
  for (const auto& c : field_cases) {
    // Blocks of 1 and 3 bytes make a refill fall inside names, quotes and CR LF pairs, which must
    // not change the fields.
    for (std::size_t block : {std::size_t(1), std::size_t(3), std::size_t(read_block_size)}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      TempChannel t(c.bytes, block, 1);
      for (const auto& want : c.fields) {
        // A marker no case expects, so an empty field really stored differs from a string left
        // untouched.
        std::string got = "<none>";
        // Stops here on an error, since the later fields would be compared out of step.
        ASSERT_EQ(field_step(t, got), 0);
        EXPECT_EQ(got, want);
      }
      if (c.then_past_end) {
        // A read past the end must leave the caller's string as it was.
        std::string keep = "kept";
        EXPECT_EQ(field_step(t, keep), err::input_past_end);
        EXPECT_EQ(keep, "kept");
      }
    }
  }
}

TEST(ReadField, SameNamesWhetherOnLinesOrCommaSeparated) {
  // Both channels are open at once under numbers 1 and 2, and the loop reads them alternately.
  TempChannel lines(" first \r\n\"sec,ond\"\r\nthird\r\n", read_block_size, 1);
  TempChannel commas(" first ,\"sec,ond\" , third\r\n", read_block_size, 2);
  for (int i = 0; i < 3; ++i) {
    std::string a, b;
    ASSERT_EQ(field_step(lines, a), 0);
    ASSERT_EQ(field_step(commas, b), 0);
    EXPECT_EQ(a, b) << i;
  }
}

TEST(ReadField, TheChannelStaysCurrentUntilEndInputAndTheRestOfTheLineStays) {
  TempChannel t("A,B\r\nC\r\n", read_block_size, 1);
  std::string s;
  t.select();
  read_field(s);
  EXPECT_EQ(s, "A");
  EXPECT_EQ(files.current_channel, &t.channel());
  end_input();
  EXPECT_EQ(files.current_channel, nullptr);
  // The line read next starts where the field stopped.
  t.select();
  // The field step took "A" and its comma, so this line holds only "B".
  read_line(s);
  EXPECT_EQ(s, "B");
  ASSERT_EQ(field_step(t, s), 0);
  EXPECT_EQ(s, "C");
  // -1 means the end is reached; 0 would mean that data is left.
  EXPECT_EQ(at_end(1), -1);
}

TEST(ReadField, StringSpaceLimit) {
  for (auto [length, code] : {std::pair{std::size_t(32767), std::uint16_t(0)},
                              std::pair{std::size_t(32768), err::out_of_string_space}}) {
    for (bool quoted : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (quoted ? " quoted" : " plain"));
      // A quoted raw item keeps its opening quote, so it holds one byte more.
      std::string name(quoted ? length - 1 : length, 'n');
      // For 32767 quoted, the opening quote and 32766 letters just fit; the closing quote does not
      // count.
      TempChannel t(quoted ? "\"" + name + "\"\r\n" : name + "\r\n", read_block_size, 1);
      std::string s;
      EXPECT_EQ(field_step(t, s), code);
      if (code == 0) {
        EXPECT_EQ(s, name);
      }
    }
  }
}

TEST(FieldValue, TakesTheValueOutOfARawItem) {
  // Raw items as a field read or a keyboard line can hold them.
  struct Case {
    std::string raw, value;
  };
  // Leading blanks, tabs and LFs go, but at the end only blanks do: "x \t " keeps its tab and
  // gives "x \t".
  for (const auto& c : std::vector<Case>{
           {"", ""},
           {" \t\n x  ", "x"},
           {"x \t ", "x \t"},
           {"a, b", "a"},
           {"\"a, b\" c", "a, b"},
           {" \"open", "open"},
           {"\"", ""},
           {"   ", ""},
       }) {
    EXPECT_EQ(field_value(c.raw), c.value) << c.raw;
  }
}

}  // namespace
}  // namespace splarn
