// The real program meeting real faults of the host, with standard input and
// output redirected: a file-size limit that fills the "disk" while a part
// file is written, while the files are closed at the end of the job and
// while they are closed after another report; part files that cannot be
// created (a read-only directory, a directory in the way) or that are a
// device that refuses every byte; a source that is a directory; a source
// that shrinks between the counting pass and the copy.
//
// Each run must end with the first report's error number as its exit status
// and exactly its report(s), leave the
// files the failure found (the blocks written before it stay) and nothing
// else in the program's directory, and never change the source.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_binary.hpp"
#include "app/sites.hpp"

namespace splarn::test {
namespace {

// Lines first..last, each "NNN" and `width` - 3 filler bytes, with CR LF.
std::string wide_lines(int first, int last, int width, char fill = 'x') {
  std::string s;
  char num[16];
  for (int i = first; i <= last; ++i) {
    std::snprintf(num, sizeof num, "%03d", i);
    s += num;
    s += std::string(std::size_t(width - 3), fill);
    s += crlf;
  }
  return s;
}

std::string report_line(const std::string& message, const std::string& label, site::Site where) {
  char addr[16];
  std::snprintf(addr, sizeof addr, "%04X:%04X", unsigned(code_segment), unsigned(site::offset(where)));
  return crlf + message + " in line " + label + " of module SPLARN   at address " + addr + crlf;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The file-size limit in bytes, through util-linux's prlimit.
std::vector<std::string> size_limit(unsigned long bytes) {
  return {"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes), "--"};
}

// Permission bits do not stop root: as root the program runs as the user
// "nobody" (65534) on a drive that user owns.
constexpr uid_t nobody = 65534;
bool as_root() { return geteuid() == 0; }
std::vector<std::string> unprivileged() {
  if (!as_root()) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

void hand_drive_to_nobody(const ProgramDrive& d) {
  if (!as_root()) return;
  ASSERT_EQ(::chmod(d.root().c_str(), 0755), 0);
  ASSERT_EQ(::chown(d.root().c_str(), nobody, nobody), 0);
  for (const auto& e : fs::recursive_directory_iterator(d.root()))
    ASSERT_EQ(::lchown(e.path().c_str(), nobody, nobody), 0) << e.path();
}

struct Report {
  std::string message, label;
  site::Site where;
};

struct FaultCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::map<std::string, std::string> files;  // put before the run
  std::vector<std::string> dirs;              // made before the run
  std::map<std::string, mode_t> modes;        // permission bits set before the run
  std::map<std::string, std::string> links;   // symbolic links: name -> target
  std::vector<std::string> wrapper;
  std::vector<Report> reports;  // in the order they are written
  bool complete_shown;          // "Complete!" came before the failure
  // After the run: the content of a file, or nullopt for "must not exist".
  // Every entry of the directory after the run is one put before it or one
  // listed here with content.
  std::map<std::string, std::optional<std::string>> expect;
};

TEST(FaultsOnFiles, ReportsAndTheFilesLeft) {
  for (const char* tool : {"/usr/bin/prlimit", "/usr/bin/setpriv"})
    ASSERT_TRUE(fs::exists(tool)) << tool << " (util-linux) is needed";

  // Part one of `a` is 231 + 30 * 202 = 6291 bytes: its ninth block would
  // start at the 4096-byte limit, during the copy.
  const std::string a = wide_lines(1, 60, 200);
  const std::string a_one = part_header() + wide_lines(1, 30, 200);
  // Part one of `b` is 231 + 20 * 202 = 4271 bytes: everything up to the
  // limit is written during the copy, the last 175 bytes wait in the buffer.
  const std::string b = wide_lines(1, 40, 200);
  const std::string b_one = part_header() + wide_lines(1, 20, 200);
  // `c`: twenty short lines, then twenty wide ones; part one is 291 bytes,
  // part two 4271, whose last bytes are written by the closing after
  // "Complete!".
  const std::string c = wide_lines(1, 20, 3) + wide_lines(21, 40, 200);
  const std::string c_one = part_header() + wide_lines(1, 20, 3);
  const std::string c_two = part_header() + wide_lines(21, 40, 200);
  const std::string small = "one\r\ntwo\r\nthree\r\n";
  const std::string small_one = part_header() + "one\r\ntwo\r\n";
  const std::string rebuild_one = part_header() + wide_lines(1, 30, 200, 'o');
  const std::string rebuild_two = part_header() + wide_lines(31, 40, 200, 't');
  const std::string rebuilt = part_header() + wide_lines(1, 30, 200, 'o') + wide_lines(31, 40, 200, 't');
  const std::string cut_names = "SRC.TXT\rP1.TXT\rP2.TXT\r";

  const std::vector<FaultCase> cases = {
      {"the disk fills while part one is written", {}, cut_names, {{"SRC.TXT", a}}, {}, {}, {}, size_limit(4096),
       {{"Disk full", "75", site::one_write}}, false,
       {{"P1.TXT", a_one.substr(0, 4096)}, {"P2.TXT", std::nullopt}}},
      {"the disk fills when the job's files are closed", {"/CFG"}, "",
       {{"SRC.TXT", c}, {"Splarn.cfg", "SRC.TXT\r\nP1.TXT\r\nP2.TXT\r\n"}}, {}, {}, {}, size_limit(4096),
       {{"Disk full", "75", site::cut_done_close}}, true,
       {{"P1.TXT", c_one}, {"P2.TXT", c_two.substr(0, 4096)}}},
      {"the closing after a report fails: a second report", {}, "SRC.TXT\rP1.TXT\rP1.TXT\r", {{"SRC.TXT", b}}, {},
       {}, {}, size_limit(4096),
       {{"File already open", "75", site::two_open}, {"Disk full", "75", site::two_open}}, false,
       {{"P1.TXT", b_one.substr(0, 4096)}}},
      {"the disk fills while the rebuilt file is written", {"/R"}, "ONE.PRT\rTWO.PRT\rNEW.TXT\r",
       {{"ONE.PRT", rebuild_one}, {"TWO.PRT", rebuild_two}}, {}, {}, {}, size_limit(4096),
       {{"Disk full", "175", site::rebuild_one_write}}, false, {{"NEW.TXT", rebuilt.substr(0, 4096)}}},
      {"part one cannot be created: a read-only directory", {}, cut_names, {{"SRC.TXT", small}}, {}, {{".", 0555}}, {},
       unprivileged(), {{"Path/File access error", "75", site::one_open}}, false,
       {{"P1.TXT", std::nullopt}, {"P2.TXT", std::nullopt}}},
      {"part two cannot be created: a read-only directory", {}, "SRC.TXT\rP1.TXT\rRO\\P2.TXT\r",
       {{"SRC.TXT", small}}, {"RO"}, {{"RO", 0555}}, {}, unprivileged(),
       {{"Path/File access error", "75", site::two_open}}, false, {{"P1.TXT", small_one}}},
      {"part one is a read-only file", {}, cut_names, {{"SRC.TXT", small}, {"P1.TXT", "old\r\n"}}, {},
       {{"P1.TXT", 0444}}, {}, unprivileged(), {{"Path/File access error", "75", site::one_open}}, false,
       {{"P2.TXT", std::nullopt}}},
      {"the source cannot be read", {}, cut_names, {{"SRC.TXT", small}}, {}, {{"SRC.TXT", 0}}, {}, unprivileged(),
       {{"Path/File access error", "75", site::count_open_source}}, false,
       {{"P1.TXT", std::nullopt}, {"P2.TXT", std::nullopt}}},
      {"the rebuilt file cannot be created: a read-only directory", {"/R"}, "ONE.PRT\rTWO.PRT\rNEW.TXT\r",
       {{"ONE.PRT", rebuild_one}, {"TWO.PRT", rebuild_two}}, {}, {{".", 0555}}, {}, unprivileged(),
       {{"Path/File access error", "175", site::rebuild_open_out}}, false, {{"NEW.TXT", std::nullopt}}},
      {"the source is a directory", {}, "DOCS\rP1.TXT\rP2.TXT\r", {}, {"DOCS"}, {}, {}, {},
       {{"Path/File access error", "75", site::count_open_source}}, false,
       {{"P1.TXT", std::nullopt}, {"P2.TXT", std::nullopt}}},
      {"part one is a directory", {}, "SRC.TXT\rDOCS\rP2.TXT\r", {{"SRC.TXT", small}}, {"DOCS"}, {}, {}, {},
       {{"Path/File access error", "75", site::one_open}}, false, {{"P2.TXT", std::nullopt}}},
      // A character device that has no room for a byte fails as a printer
      // out of paper does.
      {"part one is a device that is always full", {}, "SRC.TXT\rFULL\rP2.TXT\r", {{"SRC.TXT", small}}, {}, {},
       {{"FULL", "/dev/full"}}, {}, {{"Out of paper", "75", site::one_header}}, false,
       {{"P2.TXT", std::nullopt}}},
  };

  // The first line on standard error after each (HOME is the drive's root):
  // the host path and the system's words for the cause.
  const std::map<std::string, std::string> diagnostics = {
      {"the disk fills while part one is written",
       "splarn: Disk full (61): writing ~/splarn/P1.TXT (C:\\SPLARN\\P1.TXT): File too large; "},
      {"the disk fills when the job's files are closed",
       "splarn: Disk full (61): writing ~/splarn/P2.TXT (C:\\SPLARN\\P2.TXT): File too large; "},
      {"the closing after a report fails: a second report",
       "splarn: File already open (55): \"P1.TXT\" (C:\\SPLARN\\P1.TXT) is already open in this run"},
      {"the disk fills while the rebuilt file is written",
       "splarn: Disk full (61): writing ~/splarn/NEW.TXT (C:\\SPLARN\\NEW.TXT): File too large; "},
      {"part one cannot be created: a read-only directory",
       "splarn: Path/File access error (75): \"P1.TXT\" (C:\\SPLARN\\P1.TXT), host path ~/splarn/P1.TXT: Permission"
       " denied\n"},
      {"part two cannot be created: a read-only directory",
       "splarn: Path/File access error (75): \"RO\\P2.TXT\" (C:\\SPLARN\\RO\\P2.TXT), host path ~/splarn/RO/P2.TXT:"
       " Permission denied\n"},
      {"part one is a read-only file",
       "splarn: Path/File access error (75): \"P1.TXT\" (C:\\SPLARN\\P1.TXT), host path ~/splarn/P1.TXT: Permission"
       " denied\n"},
      {"the source cannot be read",
       "splarn: Path/File access error (75): \"SRC.TXT\" (C:\\SPLARN\\SRC.TXT), host path ~/splarn/SRC.TXT:"
       " Permission denied\n"},
      {"the rebuilt file cannot be created: a read-only directory",
       "splarn: Path/File access error (75): \"NEW.TXT\" (C:\\SPLARN\\NEW.TXT), host path ~/splarn/NEW.TXT:"
       " Permission denied\n"},
      {"the source is a directory",
       "splarn: Path/File access error (75): \"DOCS\" (C:\\SPLARN\\DOCS), host path ~/splarn/DOCS: Is a directory\n"},
      {"part one is a directory",
       "splarn: Path/File access error (75): \"DOCS\" (C:\\SPLARN\\DOCS), host path ~/splarn/DOCS: Is a directory\n"},
      {"part one is a device that is always full",
       "splarn: Out of paper (27): writing ~/splarn/FULL (C:\\SPLARN\\FULL): No space left on device\n"},
  };

  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const FaultCase& fc : cases) {
    auto d = std::make_unique<ProgramDrive>();
    for (const auto& dir : fc.dirs) fs::create_directory(d->file(dir));
    for (const auto& [name, bytes] : fc.files) d->put(name, bytes);
    for (const auto& [name, target] : fc.links) fs::create_symlink(target, d->file(name));
    if (!fc.modes.empty()) hand_drive_to_nobody(*d);
    for (const auto& [name, mode] : fc.modes) ASSERT_EQ(::chmod(d->file(name).c_str(), mode), 0);
    runs.push_back(std::make_unique<ProgramRun>(*d, fc.args, fc.input, fc.wrapper));
    drives.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FaultCase& fc = cases[i];
    const ProgramDrive& d = *drives[i];
    SCOPED_TRACE(fc.name);
    EXPECT_EQ(runs[i]->wait(), error_number(fc.reports.front().message))
        << "the run must end by itself with the first report's number; stderr: " << runs[i]->errors();
    for (const auto& [name, mode] : fc.modes) ::chmod(d.file(name).c_str(), fs::is_directory(d.file(name)) ? 0755 : 0644);

    std::string out = runs[i]->output();
    auto said = diagnostics.find(fc.name);
    if (said == diagnostics.end()) ADD_FAILURE() << "no diagnostic listed; standard error: " << runs[i]->errors();
    else EXPECT_EQ(runs[i]->errors().rfind(said->second, 0), 0u) << runs[i]->errors();
    std::string reports;
    for (const Report& r : fc.reports) reports += report_line(r.message, r.label, r.where);
    EXPECT_TRUE(ends_with(out, reports)) << "expected the output to end with\n"
                                         << reports << "\nbut its last bytes are\n"
                                         << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    EXPECT_EQ(out.find("Complete!") != std::string::npos, fc.complete_shown);
    EXPECT_EQ(out.find("Thank you for using"), std::string::npos);

    // The inputs exactly as they were, the outputs as the failure left them,
    // and nothing else.
    std::set<std::string> want_names;
    for (const auto& [name, bytes] : fc.files) {
      EXPECT_EQ(d.get(name), bytes) << name << " must not change";
      want_names.insert(name);
    }
    for (const auto& dir : fc.dirs) want_names.insert(dir);
    for (const auto& [name, target] : fc.links) {
      EXPECT_TRUE(fs::is_symlink(d.file(name))) << name;
      want_names.insert(name);
    }
    for (const auto& [name, content] : fc.expect) {
      EXPECT_EQ(d.get(name), content) << name;
      if (content) want_names.insert(name);
    }
    EXPECT_EQ(entries(d.dir()), want_names);
    if (std::find(fc.dirs.begin(), fc.dirs.end(), "RO") != fc.dirs.end()) {
      EXPECT_TRUE(fs::is_empty(d.file("RO")));
    }
  }
}

// ---------------------------------------------------------------------------
// Standard output piped into a program that ends at once: the screen text
// after it has nowhere to go, and the job is done all the same, with exit
// status 0 and both part files whole.

TEST(FaultsOnFiles, StandardOutputPipeWithoutReader) {
  ProgramDrive d;
  const std::string source = wide_lines(1, 40, 200);
  d.put("SRC.TXT", source);
  d.put("Splarn.cfg", "SRC.TXT\r\nP1.TXT\r\nP2.TXT\r\n");
  // The program's status is the pipeline's; the reader is gone long before
  // the two-second pause after the count ends.
  ProgramRun run(d, {"/CFG"}, "", {"/bin/bash", "-c", "\"$0\" \"$@\" | true; exit ${PIPESTATUS[0]}"});
  EXPECT_EQ(run.wait(), 0) << "141 is the end by SIGPIPE";
  EXPECT_TRUE(d.get("P1.TXT") == part_header() + wide_lines(1, 20, 200)) << "part one whole";
  EXPECT_TRUE(d.get("P2.TXT") == part_header() + wide_lines(21, 40, 200)) << "part two whole";
  EXPECT_TRUE(d.get("SRC.TXT") == source) << "the source unchanged";
}

// ---------------------------------------------------------------------------
// A source that becomes shorter between the two passes.  The program is
// held (SIGSTOP) during the pause after the count, while part one does not
// exist yet, the source is cut down, and the program goes on (SIGCONT): the
// copy of part one relies on the count and fails once it reads past the
// new end; part two relies on the end test and just takes fewer lines.

struct ShrinkCase {
  const char* name;
  int lines_left;
  std::optional<Report> report;
  std::optional<std::string> part_one, part_two;
};

std::string numbered(int first, int last) {
  std::string s;
  for (int i = first; i <= last; ++i) s += "Line " + std::to_string(i) + crlf;
  return s;
}

// Runs the cut of `source` and cuts the source down to its first
// `lines_left` lines between the passes (removes it for -1).  False when the program could not
// be caught before part one was created (the run then is not the case).
bool run_shrinking(const ProgramDrive& d, const std::string& source, int lines_left,
                   std::unique_ptr<ProgramRun>& run) {
  d.put("SRC.TXT", source);
  std::error_code ec;
  fs::remove(d.file("P1.TXT"), ec);
  fs::remove(d.file("P2.TXT"), ec);
  run = std::make_unique<ProgramRun>(d, std::vector<std::string>{}, "SRC.TXT\rP1.TXT\rP2.TXT\r");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (run->output().find("Lines per new file:") == std::string::npos) {
    if (std::chrono::steady_clock::now() > limit || run->pid() < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Held in the two-second pause: part one is created only after it.
  kill(run->pid(), SIGSTOP);
  const bool in_time = !fs::exists(d.file("P1.TXT"));
  if (in_time && lines_left < 0) fs::remove(d.file("SRC.TXT"));
  if (in_time && lines_left >= 0) fs::resize_file(d.file("SRC.TXT"), numbered(1, lines_left).size());
  kill(run->pid(), SIGCONT);
  return in_time;
}

TEST(FaultsOnFiles, SourceShrinksBetweenThePasses) {
  const std::string source = numbered(1, 200);  // part one: 100 lines
  const std::vector<ShrinkCase> cases = {
      {"fewer lines than part one takes", 30, Report{"Input past end of file", "75", site::one_read},
       part_header() + numbered(1, 30), std::nullopt},
      {"fewer lines than counted, more than part one takes", 150, std::nullopt, part_header() + numbered(1, 100),
       part_header() + numbered(101, 150)},
      // Part one was created before the source is opened again: it is left
      // empty, without even the header.
      {"the source removed", -1, Report{"File not found", "75", site::one_reopen_source}, "", std::nullopt},
  };
  // The cases run side by side, each held by a thread of its own.
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs(cases.size());
  std::vector<char> caught(cases.size(), 0);
  std::vector<std::thread> holders;
  // Every drive made before any thread reads the list (a push_back could
  // move it under a thread's feet).
  for (std::size_t i = 0; i < cases.size(); ++i) drives.push_back(std::make_unique<ProgramDrive>());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    holders.emplace_back([&, i] {
      for (int attempt = 0; attempt < 3 && !caught[i]; ++attempt) {
        caught[i] = run_shrinking(*drives[i], source, cases[i].lines_left, runs[i]);
        if (!caught[i]) runs[i]->wait();
      }
    });
  }
  for (auto& h : holders) h.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ShrinkCase& sc = cases[i];
    const ProgramDrive& d = *drives[i];
    const auto& run = runs[i];
    SCOPED_TRACE(sc.name);
    ASSERT_TRUE(caught[i]) << "the program was never held before part one was created";
    EXPECT_EQ(run->wait(), sc.report ? error_number(sc.report->message) : 0);
    std::string out = run->output();
    EXPECT_TRUE(contains_in_order(out, {"Lines Counted:", " 200 " + crlf, "Lines per new file:" + crlf + " 100 "}));
    if (sc.report) {
      EXPECT_TRUE(ends_with(out, report_line(sc.report->message, sc.report->label, sc.report->where)))
          << out.substr(out.size() > 300 ? out.size() - 300 : 0);
      EXPECT_EQ(out.find("Complete!"), std::string::npos);
    } else {
      EXPECT_EQ(out.find(" at address "), std::string::npos);
      EXPECT_TRUE(contains_in_order(out, {"Complete!", "Thank you for using SPLARN!"}));
    }
    EXPECT_EQ(d.get("P1.TXT"), sc.part_one);
    EXPECT_EQ(d.get("P2.TXT"), sc.part_two);
    if (sc.lines_left >= 0) {
      EXPECT_EQ(d.get("SRC.TXT"), numbered(1, sc.lines_left)) << "the program must not touch the source";
    } else {
      EXPECT_EQ(d.get("SRC.TXT"), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace splarn::test
