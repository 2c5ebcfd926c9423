// The real program at the edges of its process: standard descriptors that
// the caller closed, and the signals that end a run.  Every run has a time
// limit: a hang is a failure, not a stuck test.
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_child.hpp"

namespace splarn::test {
namespace {

using namespace std::chrono_literals;

const std::string small_doc = "one\r\ntwo\r\nthree\r\n";
const std::string cut_names = "SRC.TXT\rP1.TXT\rP2.TXT\r";

// ---------------------------------------------------------------------------
// Closed standard descriptors: each closed one behaves as /dev/null, so a
// closed input is empty redirected input ("Input past end of file" at the
// first name) and a closed output is redirected output.  The program never
// reads its own pipes or output as typed names, and never hangs.

struct ClosedCase {
  const char* name;
  Std in, out, err;
  bool job_runs;  // the names reach the program and the cut completes
};

TEST(ClosedDescriptors, EachCombinationRedirectedAndInATerminal) {
  constexpr Std F = Std::file, T = Std::terminal, X = Std::closed;
  const std::vector<ClosedCase> cases = {
      {"in closed", X, F, F, false},
      {"out closed", F, X, F, true},
      {"err closed", F, F, X, true},
      {"in and out closed", X, X, F, false},
      {"in and err closed", X, F, X, false},
      {"out and err closed", F, X, X, true},
      {"all closed", X, X, X, false},
      {"terminal, in closed", X, T, T, false},
      {"terminal, out closed", T, X, T, true},
      {"terminal, err closed", T, T, X, true},
      {"terminal, in and out closed", X, X, T, false},
  };
  // All runs at once: each waits out the cut's two pauses.
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ChildRun>> runs;
  for (const ClosedCase& c : cases) {
    drives.push_back(std::make_unique<ProgramDrive>());
    drives.back()->put("SRC.TXT", small_doc);
    ChildSetup s;
    s.in = c.in;
    s.out = c.out;
    s.err = c.err;
    s.input = cut_names;
    runs.push_back(std::make_unique<ChildRun>(*drives.back(), s));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].in != Std::terminal) continue;
    // The names are typed once the keyboard is in raw mode, one by one.
    ChildRun& run = *runs[i];
    ASSERT_TRUE(run.wait_until([&] { return run.raw_mode(); }, 10s)) << cases[i].name;
    for (const char* name : {"SRC.TXT\r", "P1.TXT\r", "P2.TXT\r"}) {
      std::this_thread::sleep_for(300ms);
      run.type(name);
    }
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ClosedCase& c = cases[i];
    ChildRun& run = *runs[i];
    SCOPED_TRACE(c.name);
    const Ending e = run.wait(30s);
    ASSERT_FALSE(e.timed_out) << "the run hung";
    EXPECT_EQ(e.signal, 0);
    if (c.job_runs) {
      EXPECT_EQ(drives[i]->get("P1.TXT"), part_header() + "one\r\ntwo\r\n");
      EXPECT_EQ(drives[i]->get("P2.TXT"), part_header() + "three\r\n");
    } else {
      EXPECT_EQ(drives[i]->get("P1.TXT"), std::nullopt);
      const std::string shown = c.out == Std::file ? run.output() : run.screen();
      if (c.out != Std::closed) {
        EXPECT_NE(shown.find("Input past end of file"), std::string::npos) << shown;
      }
    }
    if (c.in == Std::terminal || c.out == Std::terminal) {
      EXPECT_TRUE(run.terminal_as_found());
    }
  }
}

// ---------------------------------------------------------------------------
// Signals at each phase of a large cut, in a terminal: whatever the
// sequence, the part files hold whole lines and are exact prefixes of what
// the job writes, the terminal is put back, and the exit status is 128 plus
// the number of the signal that ended the run (a break keeps its own when a
// signal only cuts its exit prompt short).

struct SignalCase {
  const char* name;
  std::vector<int> signals;
  int status;
};

TEST(EndingSignals, EverySequenceAtEveryPhaseOfACut) {
  const std::vector<SignalCase> sequences = {
      {"TERM", {SIGTERM}, 128 + SIGTERM},
      {"TERM TERM", {SIGTERM, SIGTERM}, 128 + SIGTERM},
      {"HUP", {SIGHUP}, 128 + SIGHUP},
      {"HUP HUP", {SIGHUP, SIGHUP}, 128 + SIGHUP},
      {"HUP TERM", {SIGHUP, SIGTERM}, 128 + SIGHUP},
      {"INT, then TERM at the exit prompt", {SIGINT, SIGTERM}, 130},
      {"QUIT", {SIGQUIT}, 128 + SIGQUIT},
      {"USR1", {SIGUSR1}, 128 + SIGUSR1},
  };
  // Each phase as the test sees it begin: the count and the completion on
  // the screen, the copies by their part file appearing (the copy's own
  // line may be drawn only after it).
  struct Phase {
    std::string name, shown, file;
  };
  const std::vector<Phase> phases = {{"count", "Counting lines in", ""},
                                     {"part one", "", "P1.TXT"},
                                     {"part two", "", "P2.TXT"},
                                     {"completion pause", "Complete!", ""}};
  constexpr unsigned long lines = 1000000, half = lines / 2;
  ProgramDrive shared(true);
  std::string job_one = part_header(), job_two = part_header();
  {
    std::string doc;
    for (unsigned long i = 1; i <= lines; ++i) {
      const std::string line = std::to_string(i) + " line of the document\r\n";
      doc += line;
      (i <= half ? job_one : job_two) += line;
    }
    shared.put("SRC.TXT", doc);
  }
  for (const Phase& phase : phases) {
    // One run per sequence at once, each on its own drive with the shared
    // document.
    std::vector<std::unique_ptr<ProgramDrive>> drives;
    std::vector<std::unique_ptr<ChildRun>> runs;
    for (std::size_t i = 0; i < sequences.size(); ++i) {
      drives.push_back(std::make_unique<ProgramDrive>());
      fs::create_symlink(shared.file("SRC.TXT"), drives.back()->file("SRC.TXT"));
      ChildSetup s;
      s.in = s.out = s.err = Std::terminal;
      runs.push_back(std::make_unique<ChildRun>(*drives.back(), s));
    }
    for (auto& run : runs) {
      ASSERT_TRUE(run->wait_until([&] { return run->raw_mode(); }, 10s));
      run->type(cut_names);
    }
    // Each run gets its signals as soon as it shows the phase; a signal
    // after SIGINT waits until the break's exit prompt is on the screen.
    std::vector<std::size_t> sent(runs.size(), 0);
    auto all_sent = [&] {
      for (std::size_t i = 0; i < runs.size(); ++i)
        if (sent[i] < sequences[i].signals.size()) return false;
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!all_sent() && std::chrono::steady_clock::now() < deadline) {
      for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::vector<int>& sigs = sequences[i].signals;
        while (sent[i] < sigs.size()) {
          const std::string shown = runs[i]->screen_text();
          const bool ready = sent[i] == 0 ? (phase.file.empty() ? shown.find(phase.shown) != std::string::npos
                                                                : fs::exists(drives[i]->file(phase.file)))
                             : sigs[sent[i] - 1] == SIGINT ? shown.find("Hit any key") != std::string::npos
                                                          : true;
          if (!ready) break;
          runs[i]->signal(sigs[sent[i]++]);
        }
      }
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(all_sent()) << "not every run reached " << phase.name;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(std::string(sequences[i].name) + " at " + phase.name);
      ChildRun& run = *runs[i];
      const Ending e = run.wait(20s);
      ASSERT_FALSE(e.timed_out);
      EXPECT_EQ(e.signal, 0) << "killed by " << strsignal(e.signal);
      EXPECT_EQ(e.status, sequences[i].status);
      EXPECT_TRUE(run.terminal_as_found());
      for (const auto& [name, job] : {std::pair{"P1.TXT", &job_one}, std::pair{"P2.TXT", &job_two}}) {
        const std::optional<std::string> part = drives[i]->get(name);
        if (!part) continue;
        EXPECT_TRUE(*part == job->substr(0, part->size())) << name << ": " << part->size() << " bytes, not a prefix";
        if (!part->empty()) {
          EXPECT_EQ(part->substr(part->size() - 2), "\r\n") << name << " ends inside a line";
        }
      }
      if (phase.name == "completion pause") {
        EXPECT_EQ(drives[i]->get("P1.TXT"), job_one);
        EXPECT_EQ(drives[i]->get("P2.TXT"), job_two);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Too little memory to set the host up (the keyboard reader's thread cannot
// be made): the run-time's start-up failure "Out of memory", the terminal
// put back as found, a line on standard error, status 1.

TEST(StartUp, OutOfMemoryForTheHostIsReportedWithTheTerminalRestored) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  ProgramDrive drive;
  for (Std out : {Std::terminal, Std::file}) {
    ChildSetup s;
    s.in = s.err = Std::file;
    if (out == Std::terminal) s.in = Std::terminal;
    s.out = out;
    s.program = "/usr/bin/prlimit";
    // 10 MiB of address space, and the usual 8 MiB for a thread's stack.
    s.args = {"--as=10485760", "--stack=8388608", SPLARN_BINARY};
    ChildRun run(drive, s);
    const Ending e = run.wait(20s);
    ASSERT_FALSE(e.timed_out);
    EXPECT_EQ(e.signal, 0) << strsignal(e.signal);
    EXPECT_EQ(e.status, 1);
    const std::string shown = out == Std::terminal ? run.screen() : run.output();
    EXPECT_NE(shown.find("Out of memory"), std::string::npos) << shown;
    EXPECT_NE(run.errors().find("splarn: could not start: not enough memory"), std::string::npos) << run.errors();
    if (out == Std::terminal) {
      EXPECT_TRUE(run.terminal_as_found());
    }
  }
}

// ---------------------------------------------------------------------------
// A flow that never reaches a statement (it writes line after line): the
// signal's end can only come from the handler's last resort, after the
// grace wait, or one second after a second signal.  The file still holds
// whole lines, a prefix of what the flow wrote, the terminal is put back and
// the status is the first signal's.

TEST(EndingSignals, TheLastResortLeavesWholeLinesAndTheTerminalRestored) {
  struct Case {
    const char* name;
    std::vector<int> signals;
    std::chrono::milliseconds at_least, at_most;
  };
  const Case cases[] = {
      {"TERM", {SIGTERM}, 2500ms, 6000ms},
      {"HUP TERM, as when the window closes", {SIGHUP, SIGTERM}, 300ms, 2500ms},
  };
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ChildRun>> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    drives.push_back(std::make_unique<ProgramDrive>());
    ChildSetup s;
    s.in = s.out = s.err = Std::terminal;
    s.program = (fs::path(SPLARN_BINARY).parent_path() / "flows" / "deaf_writer_flow").string();
    runs.push_back(std::make_unique<ChildRun>(*drives.back(), s));
  }
  std::vector<std::chrono::steady_clock::time_point> sent(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ASSERT_TRUE(runs[i]->wait_text("writing", 10s));
    std::this_thread::sleep_for(100ms);
    sent[i] = std::chrono::steady_clock::now();
    for (int sig : cases[i].signals) runs[i]->signal(sig);
  }
  // Each end seen as it comes.
  const auto limit = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < limit) {
    bool all = true;
    for (auto& run : runs) all = run->has_ended() && all;
    if (all) break;
    std::this_thread::sleep_for(2ms);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Ending e = runs[i]->wait(1s);
    const auto took = runs[i]->ended_at() - sent[i];
    ASSERT_FALSE(e.timed_out);
    EXPECT_EQ(e.signal, 0) << strsignal(e.signal);
    EXPECT_EQ(e.status, 128 + cases[i].signals.front());
    EXPECT_GE(took, cases[i].at_least);
    EXPECT_LE(took, cases[i].at_most);
    EXPECT_TRUE(runs[i]->terminal_as_found());
    const std::string file = read_bytes(drives[i]->root() / "OUT.TXT");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n") << "ends inside a line";
    // Line by line what the flow wrote, from the first.
    std::size_t at = 0;
    for (unsigned long n = 1; at < file.size(); ++n) {
      const std::string line = std::to_string(n) + std::string(n % 700, 'x') + "\r\n";
      ASSERT_EQ(file.compare(at, line.size(), line), 0) << "line " << n << " is not what the flow wrote";
      at += line.size();
    }
  }
}

}  // namespace
}  // namespace splarn::test
