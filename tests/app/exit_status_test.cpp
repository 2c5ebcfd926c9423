// The exit status of every way a run of the real program can end, with
// standard input and output redirected: the farewell, a report of each
// class the flow can reach, a second report while the files are closed, a
// break, SIGTERM and SIGHUP, and the operating-system version refused.
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_binary.hpp"

namespace splarn::test {
namespace {

// Waits until the run's output holds `text` (false after a time-out).
bool wait_for_output(const ProgramRun& run, const std::string& text) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (run.output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > limit || run.pid() < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(ExitStatus, EveryEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> wrapper;
    int signal = 0;  // sent in the two-second pause after the count
    int status;
    bool program_dir = true;
  };
  const std::string src = "a\r\nb\r\nc\r\n";
  const std::string names = "SRC.TXT\rP1.TXT\rP2.TXT\r";
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += std::string(200, 'w') + "\r\n";
  const std::vector<Case> cases = {
      {"the farewell", {}, names, {{"SRC.TXT", src}}, {}, 0, 0},
      {"Path not found: no program directory", {}, names, {}, {}, 0, 76, false},
      {"File not found", {}, "NONE.TXT\rP1.TXT\rP2.TXT\r", {}, {}, 0, 53},
      {"Bad file name: a long name typed as such", {}, "annual-report-2026.txt\rP1.TXT\rP2.TXT\r",
       {{"annual-report-2026.txt", src}}, {}, 0, 64},
      {"Bad file name or number: an empty name", {}, "\rP1.TXT\rP2.TXT\r", {{"SRC.TXT", src}}, {}, 0, 52},
      {"File already open", {}, "SRC.TXT\rSRC.TXT\rP2.TXT\r", {{"SRC.TXT", src}}, {}, 0, 55},
      {"Input past end of file: Linux line ends in Splarn.cfg", {"/cfg"}, "",
       {{"SRC.TXT", src}, {"Splarn.cfg", "SRC.TXT\nP1.TXT\nP2.TXT\n"}}, {}, 0, 62},
      {"Device unavailable: an unmapped drive", {}, "Q:SRC.TXT\rP1.TXT\rP2.TXT\r", {}, {}, 0, 68},
      {"Path/File access error: the source is a directory", {}, "SPLARN.CFG\rP1.TXT\rP2.TXT\r",
       {{"SPLARN.CFG/x", ""}}, {}, 0, 75},
      {"Disk full", {}, names, {{"SRC.TXT", wide}}, {"/usr/bin/prlimit", "--fsize=4096", "--"}, 0, 61},
      {"a second report while closing: the first one's number", {}, "SRC.TXT\rP1.TXT\rP1.TXT\r",
       {{"SRC.TXT", wide}}, {"/usr/bin/prlimit", "--fsize=4096", "--"}, 0, 55},
      {"a break (SIGINT)", {}, names, {{"SRC.TXT", src}}, {}, SIGINT, 130},
      {"SIGTERM", {}, names, {{"SRC.TXT", src}}, {}, SIGTERM, 128 + SIGTERM},
      {"SIGHUP", {}, names, {{"SRC.TXT", src}}, {}, SIGHUP, 128 + SIGHUP},
      {"the version refused (2.0)", {}, names, {{"SRC.TXT", src}}, {"/usr/bin/env", "SPLARN_DOS_VERSION=2.0"}, 0, 1},
      {"the version refused (1.0)", {}, names, {{"SRC.TXT", src}}, {"/usr/bin/env", "SPLARN_DOS_VERSION=1.0"}, 0, 1},
  };
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const Case& c : cases) {
    auto d = std::make_unique<ProgramDrive>(c.program_dir);
    for (const auto& [name, bytes] : c.files) {
      fs::create_directories((d->dir() / name).parent_path());
      d->put(name, bytes);
    }
    runs.push_back(std::make_unique<ProgramRun>(*d, c.args, c.input, c.wrapper));
    drives.push_back(std::move(d));
  }
  // The signals are sent side by side, each as soon as its run pauses.
  std::vector<char> sent(cases.size(), 0);
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].signal == 0) continue;
    senders.emplace_back([&, i] {
      if (wait_for_output(*runs[i], "Lines per new file:")) sent[i] = ::kill(runs[i]->pid(), cases[i].signal) == 0;
    });
  }
  for (auto& t : senders) t.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.signal != 0) {
      EXPECT_TRUE(sent[i]) << "the run never reached its pause: " << runs[i]->output();
    }
    EXPECT_EQ(runs[i]->wait(), c.status) << runs[i]->output() << "\nstandard error: " << runs[i]->errors();
    // Standard error is silent after a clean end and a break or a signal,
    // and speaks after a report or a refused start.
    const bool speaks = c.status != 0 && c.status < 128;
    EXPECT_EQ(!runs[i]->errors().empty(), speaks) << runs[i]->errors();
  }
}

}  // namespace
}  // namespace splarn::test
