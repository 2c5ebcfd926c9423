// The real program and the host files around it while it runs: files that
// other processes create beside the job's, and other runs on the same files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Whether process `pid` has the host file at `path` open.
bool has_open(pid_t pid, const fs::path& path) {
  std::error_code ec;
  const fs::path want = fs::canonical(path, ec);
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (fs::read_symlink(fd.path(), ec) == want) return true;
  return false;
}

// Two runs at once on the same files: while one run reads its source and
// writes its part one (and waits at part two, a named pipe), another run
// may read that source too, but neither write it nor touch the part file:
// "Permission denied" at once, with the other run named on standard error.
// Once the first run has ended, its part file is free again.
TEST(HostFilesDuringTheRun, AnotherRunsFilesAreLocked) {
  ProgramDrive drive;
  drive.put("SRC.TXT", lines("src", 1, 20000));
  drive.put("OTHER.TXT", lines("other", 1, 10));
  ASSERT_EQ(::mkfifo(drive.file("P2.TXT").c_str(), 0644), 0);
  ChildSetup first;
  first.input = "SRC.TXT\rP1.TXT\rP2.TXT\r";
  ChildRun a(drive, first);
  ASSERT_TRUE(a.wait_until([&] {
    return (has_open(a.pid(), drive.file("SRC.TXT")) && has_open(a.pid(), drive.file("P1.TXT"))) || a.has_ended();
  }, 30s));
  ASSERT_FALSE(a.has_ended()) << a.output();
  const std::string holder = "another process (pid " + std::to_string(a.pid()) + ") has the file open";
  struct Case {
    const char* what;
    const char* names;
    int status;
    std::string says;  // on standard error
  };
  const Case cases[] = {
      {"reading the part file being written", "P1.TXT\rB1.TXT\rB2.TXT\r", 70, holder + " for writing"},
      {"writing the part file being written", "OTHER.TXT\rP1.TXT\rC2.TXT\r", 70, holder + ":"},
      // Held by the run below as well, which may be the one named.
      {"writing the source being read", "OTHER.TXT\rSRC.TXT\rD2.TXT\r", 70, ") has the file open:"},
      {"reading the source being read", "SRC.TXT\rE1.TXT\rE2.TXT\r", 0, ""},
  };
  std::vector<std::unique_ptr<ChildRun>> others;
  for (const Case& c : cases) {
    ChildSetup s;
    s.input = c.names;
    others.push_back(std::make_unique<ChildRun>(drive, s));
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Ending e = others[i]->wait(30s);
    ASSERT_FALSE(e.timed_out);
    EXPECT_EQ(e.status, cases[i].status) << others[i]->output();
    if (cases[i].status != 0) {
      EXPECT_NE(others[i]->output().find("Permission denied"), std::string::npos) << others[i]->output();
      EXPECT_NE(others[i]->errors().find(cases[i].says), std::string::npos) << others[i]->errors();
    } else {
      EXPECT_EQ(others[i]->errors(), "");
    }
  }
  EXPECT_TRUE(drive.get("SRC.TXT") == lines("src", 1, 20000));
  EXPECT_TRUE(drive.get("E1.TXT") == part_header() + lines("src", 1, 10000));
  Ending e;
  std::string two;
  {
    const int fd = ::open(drive.file("P2.TXT").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) two.append(buf, std::size_t(n));
    ::close(fd);
    e = a.wait(30s);
  }
  ASSERT_FALSE(e.timed_out);
  EXPECT_EQ(e.status, 0) << a.output();
  EXPECT_TRUE(drive.get("P1.TXT") == part_header() + lines("src", 1, 10000));
  EXPECT_TRUE(two == part_header() + lines("src", 10001, 20000));
  // The first run's locks went with it.
  ChildSetup after;
  after.input = "OTHER.TXT\rP1.TXT\rF2.TXT\r";
  ChildRun b(drive, after);
  EXPECT_EQ(b.wait(30s).status, 0) << b.errors();
  EXPECT_TRUE(drive.get("P1.TXT") == part_header() + lines("other", 1, 5));
}

// The hints on standard error where the host path is not what it seems: a
// drive mapped with a literal ~ (quoted, so the shell left it), a drive
// mapped to a file, the program's directory as a link that loops, and a
// document or a directory of its path that loops or leads nowhere.  None
// may send the user to a command that fails or does something else
// (mkdir -p ~/... under $HOME, mkdir -p <file>/splarn, "does not exist").
TEST(HostFilesDuringTheRun, HintsWhereTheHostPathMisleads) {
  struct Case {
    const char* what;
    std::function<std::string(const fs::path& root)> setup;  // the SPLARN_DRIVE_C value, "" for the default
    const char* names;                                       // typed; nullptr for /CFG
    int status;
    std::vector<std::string> says;
    std::vector<std::string> never;
  };
  const Case cases[] = {
      {"a literal ~ in the drive's mapping", [](const fs::path&) { return std::string("~/nowhere"); }, nullptr, 76,
       {"mkdir -p '~/nowhere/splarn'", "SPLARN_DRIVE_C is '~/nowhere', a literal ~",
        "write SPLARN_DRIVE_C=\"$HOME/nowhere\""},
       {"mkdir -p ~/"}},
      {"the drive mapped to a file",
       [](const fs::path& root) {
         write_bytes(root / "file", "x");
         return (root / "file").string();
       },
       nullptr, 76, {"which cannot be made: ", "/file is not a directory", "map it to one"}, {"mkdir"}},
      {"the program's directory a link that loops",
       [](const fs::path& root) {
         fs::remove(root / "splarn");
         fs::create_symlink("splarn", root / "splarn");
         return std::string();
       },
       nullptr, 76, {"~/splarn is a symbolic link that loops (Too many levels of symbolic links)", "point the link"},
       {"does not exist"}},
      {"the document a link that loops",
       [](const fs::path& root) {
         fs::create_symlink("DOC.TXT", root / "splarn" / "DOC.TXT");
         return std::string();
       },
       "DOC.TXT\rP1.TXT\rP2.TXT\r", 53,
       {"the host file ~/splarn/DOC.TXT is a symbolic link that loops"}, {"does not exist"}},
      {"the document a link to nothing",
       [](const fs::path& root) {
         fs::create_symlink("gone.txt", root / "splarn" / "DOC.TXT");
         return std::string();
       },
       "DOC.TXT\rP1.TXT\rP2.TXT\r", 53, {"the host file ~/splarn/DOC.TXT is a symbolic link to nothing"},
       {"does not exist"}},
      {"a directory of the path a link that loops",
       [](const fs::path& root) {
         fs::create_symlink("SUB", root / "splarn" / "SUB");
         return std::string();
       },
       "SUB\\DOC.TXT\rP1.TXT\rP2.TXT\r", 76, {"the host directory ~/splarn/SUB is a symbolic link that loops"},
       {"does not exist"}},
  };
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ChildRun>> runs;
  for (const Case& c : cases) {
    drives.push_back(std::make_unique<ProgramDrive>());
    const std::string mapping = c.setup(drives.back()->root());
    ChildSetup s;
    if (!mapping.empty()) s.env = {"SPLARN_DRIVE_C=" + mapping};
    if (c.names) s.input = c.names;
    else s.args = {"/CFG"};
    runs.push_back(std::make_unique<ChildRun>(*drives.back(), s));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Ending e = runs[i]->wait(30s);
    ASSERT_FALSE(e.timed_out);
    EXPECT_EQ(e.status, cases[i].status);
    const std::string errors = runs[i]->errors();
    EXPECT_TRUE(contains_in_order(errors, cases[i].says)) << errors;
    for (const std::string& wrong : cases[i].never) EXPECT_EQ(errors.find(wrong), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace splarn::test
