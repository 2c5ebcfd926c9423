// The real program and the host files around it while it runs: files that
// other processes create beside the job's, and other runs on the same files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/run_child.hpp"

namespace splarn::test {
namespace {

using namespace std::chrono_literals;

std::string lines(const std::string& tag, int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += tag + " line " + std::to_string(i) + "\r\n";
  return s;
}

// Reads everything from `fd` until its end, on a thread of its own.
class Drain {
 public:
  explicit Drain(int fd) : thread_([fd] {
    char buf[65536];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
  }) {}
  ~Drain() { thread_.join(); }

 private:
  std::thread thread_;
};

// The source and part two by their aliases; a long-named file that sorts
// before them is created while the run counts (standard output is a pipe
// that the test reads only once it has made the file, so the count waits
// for it).  The aliases keep their files: the copy reads the document that
// was counted, part two replaces the file that was meant, and the newcomer
// and the other report stay as they were.  (Renumbered at each open,
// ANNUAL~2 and ANNUAL~3 moved one file down: the copy read the 2025 report
// and part two replaced the 2026 one.)
TEST(HostFilesDuringTheRun, AliasesKeepTheirFiles) {
  ProgramDrive drive;
  drive.put("annual-report-2025.txt", lines("2025", 1, 40000));
  drive.put("annual-report-2026.txt", lines("2026", 1, 40000));
  drive.put("annual-report-2030.txt", "old\r\n");
  ChildSetup s;
  s.input = "annual~2.txt\rP1.TXT\rannual~3.txt\r";
  s.out = Std::stuck_pipe;
  ChildRun run(drive, s);
  // The counts fill the pipe: the source is open and being counted.
  ASSERT_TRUE(run.wait_until([&] { return run.stuck_bytes() >= 32768 || run.has_ended(); }, 30s));
  ASSERT_GE(run.stuck_bytes(), 32768u) << run.errors();
  drive.put("annual-report-2000.txt", lines("2000", 1, 4));
  Ending e;
  {
    Drain output(run.stuck_pipe());
    e = run.wait(60s);
  }
  ASSERT_FALSE(e.timed_out);
  EXPECT_EQ(e.status, 0) << run.errors();
  EXPECT_TRUE(drive.get("P1.TXT") == part_header() + lines("2026", 1, 20000));
  EXPECT_TRUE(drive.get("annual-report-2030.txt") == part_header() + lines("2026", 20001, 40000));
  EXPECT_TRUE(drive.get("annual-report-2025.txt") == lines("2025", 1, 40000));
  EXPECT_TRUE(drive.get("annual-report-2026.txt") == lines("2026", 1, 40000));
  EXPECT_TRUE(drive.get("annual-report-2000.txt") == lines("2000", 1, 4));
}

}  // namespace
}  // namespace splarn::test
