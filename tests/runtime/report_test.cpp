// The message table and the error report, byte for byte.
#include <gtest/gtest.h>

#include <array>

#include "runtime/location.hpp"
#include "runtime/messages.hpp"
#include "runtime/report.hpp"

namespace splarn {
namespace {

// Ordinary codes go in as bare numbers, while 0x9800 and 0x800D go in as full table numbers, so
// error_message has to resolve both kinds.
TEST(MessageTable, EveryErrorTextUnderItsNumber) {
  struct Row { std::uint16_t code; const char* text; };
  const Row rows[] = {
      {5, "Illegal function call"}, {6, "Overflow"}, {7, "Out of memory"},
      {14, "Out of string space"}, {24, "Device timeout"}, {25, "Device fault"},
      {27, "Out of paper"}, {52, "Bad file name or number"}, {53, "File not found"},
      {54, "Bad file mode"}, {55, "File already open"}, {57, "Device I/O error"},
      {61, "Disk full"}, {62, "Input past end of file"}, {64, "Bad file name"},
      {67, "Too many files"}, {68, "Device unavailable"}, {70, "Permission denied"},
      {71, "Disk not ready"}, {72, "Disk-media error"}, {75, "Path/File access error"},
      {76, "Path not found"}, {0x9800, "Requires DOS 2.10 or later"}, {0x800D, "*Break*"},
  };
  for (const Row& r : rows) EXPECT_EQ(error_message(r.code), r.text) << "code " << r.code;
}

TEST(MessageTable, ReportPiecesAndMissingNumbers) {
  EXPECT_EQ(message_text(0x8007), "Hit any key to return to system");
  EXPECT_EQ(message_text(0x8008), " in ");
  EXPECT_EQ(message_text(0x8009), " of ");
  EXPECT_EQ(message_text(0x800A), "line ");
  EXPECT_EQ(message_text(0x800B), "module ");
  EXPECT_EQ(message_text(0x800C), " at address ");
  // This text carries its own " in ", so in a report it stands where a label number and " of "
  // would, directly before "module ".
  EXPECT_EQ(message_text(0x9400), "No line number in ");
  // Ordinary codes live at 1000h + code: the bare number is not the text.
  EXPECT_EQ(message_text(76), "Unprintable error");
  // 8, 77, 0x9401 and 0x9801 each sit one past an existing entry, so a lookup that settles for the
  // nearest lower number fails here.
  for (std::uint16_t missing : {0, 1, 8, 77, 255, 0x9401, 0x9801, 0xFFFF})
    EXPECT_EQ(error_message(missing), "Unprintable error") << "code " << missing;
}

// The label table is state shared beyond one test: it is installed before each test and emptied
// afterwards, so later tests start without labels.
class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each pair is a decimal code offset and the label in force after it, in ascending offset
    // order. Static storage keeps the array valid after SetUp returns.
    static constexpr std::array<LineLabel, 6> labels{{
        {100, 50}, {200, 75}, {300, 100}, {400, 150}, {500, 175}, {600, 26624}}};
    set_line_labels(labels);
  }
  void TearDown() override { set_line_labels({}); }
};

TEST_F(Report, UnlabelledFirstGroup) {
  // 0x0042 is 66, below the first label's offset of 100, so no label applies yet.
  EXPECT_EQ(format_report(76, 0x0042),
            "\r\nPath not found in line No line number in module SPLARN   at address 1F4A:0042\r\n");
}

TEST_F(Report, EachLabelledGroupByItsLabel) {
  struct Case { std::uint16_t offset; const char* label_part; };
  // The label chosen is the last one whose offset is strictly below the address: 350 lies past 300
  // but not 400, giving 100. The last label has no upper end, so 0xFFFF still gives 26624.
  const Case cases[] = {
      {100, "No line number in "},  // the group's first statement lies at, not before
      {101, "50 of "},  {199, "50 of "}, {201, "75 of "}, {350, "100 of "},
      {401, "150 of "}, {555, "175 of "}, {601, "26624 of "}, {0xFFFF, "26624 of "},
  };
  for (const Case& c : cases) {
    char addr[8];
    std::snprintf(addr, sizeof addr, "%04X", c.offset);
    EXPECT_EQ(format_report(6, c.offset),
              std::string("\r\nOverflow in line ") + c.label_part + "module SPLARN   at address 1F4A:" + addr + "\r\n")
        << "offset " << c.offset;
  }
}

TEST_F(Report, AddressIsUpperCaseHexWithLeadingZeros) {
  // The last 11 characters are the nine of "1F4A:AB0F" plus CR and LF.
  EXPECT_EQ(format_report(53, 0xAB0F).substr(format_report(53, 0xAB0F).size() - 11), "1F4A:AB0F\r\n");
  EXPECT_EQ(format_report(53, 0x0001).substr(format_report(53, 0x0001).size() - 11), "1F4A:0001\r\n");
}

TEST_F(Report, StartUpCodesHaveNoLocation) {
  // The offset 0x1234 is passed but must not appear in the text.
  EXPECT_EQ(format_report(0x9800, 0x1234), "\r\nRequires DOS 2.10 or later\r\n");
}

TEST_F(Report, ServiceCodesBetween9400And9800KeepModuleAndAddress) {
  // No such code is raised by this program; the report's shape still holds.
  EXPECT_EQ(format_report(0x9400, 0x0010), "\r\nNo line number in module SPLARN   at address 1F4A:0010\r\n");
}

TEST_F(Report, UnknownCodeIsUnprintable) {
  // Only the message text falls back; line, module and address are still reported.
  EXPECT_EQ(format_report(99, 0x0010),
            "\r\nUnprintable error in line No line number in module SPLARN   at address 1F4A:0010\r\n");
}

}  // namespace
}  // namespace splarn
