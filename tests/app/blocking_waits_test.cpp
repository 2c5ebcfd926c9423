// The real program in a terminal, held by a host wait that could last for
// good: a named pipe without a writer or a reader, a printer or port set to
// such a pipe, a device that brings NULs and never a line end, a full pipe
// on standard output.  In each, the screen is drawn, and Ctrl+C gives
// "*Break*" within half a second and the normal end (status 130, the
// terminal as found).
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_child.hpp"

namespace splarn::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct WaitCase {
  const char* name;
  std::vector<std::string> args;
  std::string names;          // typed, Enter after each
  std::vector<std::string> env;
  std::string drawn;          // on the screen while the program waits
  Std out = Std::terminal;
};

TEST(BlockingWaits, CtrlCBreaksEveryWaitWithTheScreenDrawn) {
  ProgramDrive drive;
  ::mkfifo(drive.file("PIPE.TXT").c_str(), 0644);
  ::mkfifo(drive.file("OUT.TXT").c_str(), 0644);
  const std::string fifo_out = drive.file("OUT.TXT").string();
  drive.put("A.TXT", part_header() + "one\r\n");
  drive.put("B.TXT", part_header() + "two\r\n");
  std::string big;
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + "\r\n";
  drive.put("BIG.TXT", big);
  const std::string rebuild = "A.TXT\rB.TXT\r";
  const std::vector<WaitCase> cases = {
      {"a named pipe without a writer as the document", {}, "PIPE.TXT\rP1.TXT\rP2.TXT\r", {}, "Lines Counted:"},
      {"a named pipe without a reader as the rebuilt file", {"/R"}, rebuild + "OUT.TXT\r", {}, "Rebuilding OUT.TXT..."},
      {"LPT1: on a pipe without a reader", {"/R"}, rebuild + "LPT1:\r", {"SPLARN_LPT1=" + fifo_out},
       "Rebuilding LPT1:..."},
      {"PRN on a pipe without a reader", {"/R"}, rebuild + "PRN\r", {"SPLARN_LPT1=" + fifo_out}, "Rebuilding PRN..."},
      {"AUX on a pipe without a reader", {"/R"}, rebuild + "AUX\r", {"SPLARN_COM1=" + fifo_out}, "Rebuilding AUX..."},
      {"a device that never ends a line", {}, "D:\\ZERO\rP1.TXT\rP2.TXT\r", {"SPLARN_DRIVE_D=/dev"},
       "Lines Counted:"},
      {"a full pipe on standard output", {}, "BIG.TXT\rP1.TXT\rP2.TXT\r", {}, "", Std::stuck_pipe},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChildSetup s;
    s.in = s.err = Std::terminal;
    s.out = c.out;
    s.args = c.args;
    s.env = c.env;
    ChildRun run(drive, s);
    ASSERT_TRUE(run.wait_until([&] { return run.raw_mode(); }, 10s));
    run.type(c.names);
    if (!c.drawn.empty()) {
      ASSERT_TRUE(run.wait_text(c.drawn, 10s)) << "the screen was not drawn before the wait";
    }
    if (c.out == Std::stuck_pipe) {
      // The pipe is full, and soon the program's own buffer behind it: even
      // "*Break*" finds no room.
      std::size_t seen = 0;
      auto since = Clock::now();
      ASSERT_TRUE(run.wait_until(
          [&] {
            const std::size_t now = run.stuck_bytes();
            if (now != seen) {
              seen = now;
              since = Clock::now();
            }
            return seen > 4096 && Clock::now() - since > 300ms;
          },
          20s));
    }
    // Well inside the wait.
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(waitpid(run.pid(), nullptr, WNOHANG), 0) << "the run did not wait";
    const auto pressed = Clock::now();
    run.type("\x03");
    if (c.out == Std::terminal) {
      ASSERT_TRUE(run.wait_text("*Break*", 5s));
      EXPECT_LT(Clock::now() - pressed, 500ms) << "*Break* came late";
      ASSERT_TRUE(run.wait_text("Hit any key", 5s));
      // The prompt discards what was typed before it takes a key.
      std::this_thread::sleep_for(300ms);
      run.type("x");
    }
    const Ending e = run.wait(10s);
    ASSERT_FALSE(e.timed_out) << "the break did not end the run";
    if (c.out != Std::terminal) {
      EXPECT_LT(Clock::now() - pressed, 1500ms) << "the end came late";
    }
    EXPECT_EQ(e.status, 130);
    EXPECT_TRUE(run.terminal_as_found());
  }
}

// A document that comes through a named pipe whose writer stops 200 lines
// into part one: while the program waits for the pipe, P1.TXT holds every
// whole block written so far (a reader of the part, or a run killed there,
// sees what one write per block would have left), and the job then ends
// with the part as it must be.
TEST(BlockingWaits, APartFileHoldsItsWholeBlocksWhileTheDocumentsPipeWaits) {
  ProgramDrive drive;
  const std::string doc = drive.file("DOC.TXT").string();
  ASSERT_EQ(::mkfifo(doc.c_str(), 0644), 0);
  std::string text;
  for (int i = 1; i <= 1000; ++i) {
    const std::string n = std::to_string(i);
    text += "line" + std::string(4 - n.size(), '0') + n + "\r\n";  // 10 bytes a line
  }
  const fs::path p1 = drive.file("P1.TXT");
  auto put = [](int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t w = ::write(fd, bytes.data(), bytes.size());
      if (w <= 0) return;
      bytes.remove_prefix(std::size_t(w));
    }
  };

  ChildSetup s;
  s.in = s.out = s.err = Std::terminal;
  ChildRun run(drive, s);
  ASSERT_TRUE(run.wait_until([&] { return run.raw_mode(); }, 10s));
  run.type("DOC.TXT\rP1.TXT\rP2.TXT\r");
  // The counting pass reads the whole document.
  int fd = ::open(doc.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  put(fd, text);
  ::close(fd);
  // Part one is created once the count is over (its reader has seen the
  // end): the document is opened again and written up to line 200.
  ASSERT_TRUE(run.wait_until([&] { return fs::exists(p1); }, 10s));
  fd = ::open(doc.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  put(fd, text.substr(0, 200 * 10));
  const std::size_t held = (part_header().size() + 200 * 10) / 512 * 512;
  ASSERT_EQ(held, 4u * 512);
  EXPECT_TRUE(run.wait_until([&] { return fs::file_size(p1) >= held; }, 5s))
      << "P1.TXT has " << fs::file_size(p1) << " bytes while the program waits for the pipe";
  std::this_thread::sleep_for(200ms);
  const std::string seen = read_bytes(p1);
  EXPECT_EQ(seen.size(), held);
  put(fd, text.substr(200 * 10));
  ::close(fd);
  const Ending e = run.wait(20s);
  ASSERT_FALSE(e.timed_out);
  EXPECT_EQ(e.status, 0);
  const std::string part_one = read_bytes(p1);
  EXPECT_EQ(part_one, part_header() + text.substr(0, 500 * 10));
  EXPECT_EQ(part_one.substr(0, seen.size()), seen);
}

}  // namespace
}  // namespace splarn::test
