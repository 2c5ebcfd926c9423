// The real program at the edges of its process: standard descriptors that
// the caller closed, and the signals that end a run.  Every run has a time
// limit: a hang is a failure, not a stuck test.
#include <signal.h>
#include <termios.h>

#include <memory>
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

}  // namespace
}  // namespace splarn::test
