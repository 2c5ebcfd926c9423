// A copy that prints nothing still gets its progress line drawn: a change
// that the terminal's batching held back is drawn by the writes that follow
// once its time has come.
#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "files/temp_drive.hpp"
#include "files/write.hpp"
#include "host/terminal_display.hpp"

namespace splarn {
namespace {

std::uint64_t now_ms = 0;
std::uint64_t test_clock() { return now_ms; }

struct Collect final : host::ByteSink {
  void write(std::string_view b) override { data.append(b); }
  std::string data;
};

TEST(WriteLineDisplay, HeldBackProgressLineIsDrawnDuringTheCopy) {
  test::TempDrive d;
  Collect out;
  host::TerminalDisplay display(out, host::TerminalCaps{}, test_clock);
  now_ms = 1000;
  init_console(&display, nullptr, false);
  flush_display();
  open_channel("out", 3, OpenMode::output);

  print_line("Outputing part one");  // right after a drawing: held back
  EXPECT_EQ(out.data.find("Outputing"), std::string::npos);
  write_line(3, "first");  // still inside the interval
  EXPECT_EQ(out.data.find("Outputing"), std::string::npos);
  now_ms += host::TerminalDisplay::min_interval_ms;
  write_line(3, "second");
  EXPECT_NE(out.data.find("Outputing"), std::string::npos);

  // Nothing pending: the writes draw nothing more.
  const std::size_t drawn = out.data.size();
  now_ms += 1000;
  write_line(3, "third");
  EXPECT_EQ(out.data.size(), drawn);
  close_channels();
  EXPECT_EQ(d.read("out"), "first\r\nsecond\r\nthird\r\n");
  init_console(nullptr, nullptr, false);
}

}  // namespace
}  // namespace splarn
