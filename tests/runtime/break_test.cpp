// check_break over a scripted keyboard: printer echo, pause and resume,
// break, and the host's terminate request.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/key_decoder.hpp"
#include "host/redraw.hpp"
#include "host/host_state.hpp"
#include "runtime/break.hpp"
#include "runtime/error.hpp"
#include "runtime/process.hpp"
#include "runtime/wait.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

using host::keys::ctrl_c, host::keys::ctrl_p, host::keys::ctrl_s;

class CheckBreak : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_watcher();
    process = ProcessState{};
    process.input.keys = &keys;
    process.hooks.toggle_printer_echo = [this] { ++echo_flips; };
    process.services = &twin;
    twin.on_sleep = [this](int ms) {
      ++sleeps;
      clock.now += std::uint64_t(ms * host::ticks_per_second / 1000) + 1;
    };
  }
  void TearDown() override {
    test::reset_watcher();
    process = ProcessState{};
  }

  // What one statement does: "ok", "break" or "terminate".
  std::string run_statement() {
    try {
      statement();
    } catch (const BreakRequest&) {
      return "break";
    } catch (const TerminateRequest&) {
      return "terminate";
    }
    return "ok";
  }

  test::TwinHost twin;
  test::VirtualClock clock;
  test::ScriptedKeys keys{clock};
  int echo_flips = 0;
  int sleeps = 0;
};

TEST_F(CheckBreak, NothingWaitingDoesNothing) {
  keys.push('a');
  EXPECT_EQ(run_statement(), "ok");
  EXPECT_EQ(keys.waits, 0);
  EXPECT_EQ(keys.take_key(), host::Key('a'));
}

TEST_F(CheckBreak, BreakEndsTheStatement) {
  keys.push(ctrl_c);
  keys.key_available();  // the key arrives
  EXPECT_EQ(run_statement(), "break");
  // Taken once: the next statement goes on.
  EXPECT_EQ(run_statement(), "ok");
}

// The keyboard reader that cannot go on (it met a failure of its own) ends
// the run through its ordinary end: "Out of memory" at the next statement,
// once.
TEST_F(CheckBreak, AKeyboardReaderThatFailedIsOutOfMemory) {
  host::state.watcher.reader_failed = true;
  host::state.watcher.request_waiting = true;
  std::optional<std::uint16_t> code;
  try {
    statement();
  } catch (const RunTimeError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, err::out_of_memory);
  EXPECT_EQ(run_statement(), "ok");
}

TEST_F(CheckBreak, PrinterEchoFlipsOncePerRequest) {
  keys.push(ctrl_p);
  keys.push(ctrl_p);  // a second one before check_break counts once
  keys.key_available();
  EXPECT_EQ(run_statement(), "ok");
  EXPECT_EQ(echo_flips, 1);
  keys.push(ctrl_p, clock.now);
  keys.key_available();
  EXPECT_EQ(run_statement(), "ok");
  EXPECT_EQ(echo_flips, 2);
}

TEST_F(CheckBreak, PauseHoldsUntilAnyKeyWhichIsSwallowed) {
  keys.push(ctrl_s);
  keys.push('x', 3000);
  keys.push('y', 3001);
  keys.key_available();
  EXPECT_EQ(run_statement(), "ok");
  EXPECT_GE(clock.now, 3000u);  // held until the key came
  EXPECT_FALSE(host::state.watcher.paused.load());
  EXPECT_LE(keys.waits, 2);  // one wait for the key, no polling
  // 'x' resumed and was swallowed; 'y' comes after the resume and stays.
  clock.now = 3001;
  EXPECT_EQ(keys.take_key(), host::Key('y'));
  EXPECT_FALSE(keys.key_available());
}

// A resize or a resume while the flow waits: the wait draws the whole
// screen through the console's hook, takes the request, and looks again.
TEST_F(CheckBreak, AWaitDrawsARedrawThroughTheConsole) {
  int redraws = 0;
  process.hooks.redraw_screen = [&redraws] { ++redraws; };
  host::take_redraw();
  host::request_redraw();
  EXPECT_EQ(wait_step({.keys = &keys, .press_mark = keys.presses()}), WaitStep::heard);
  EXPECT_EQ(redraws, 1);
  EXPECT_FALSE(host::redraw_pending());
}

TEST_F(CheckBreak, TheScreenIsDrawnWhenTheHoldBegins) {
  std::vector<std::uint64_t> drawn_at;
  process.hooks.flush_display = [&] { drawn_at.push_back(clock.now); };
  EXPECT_EQ(run_statement(), "ok");
  EXPECT_TRUE(drawn_at.empty());  // nothing waiting: no drawing
  keys.push(ctrl_s);
  keys.push('a');                 // type-ahead: the hold looks again and again
  keys.push('x', 2000);
  keys.key_available();
  EXPECT_EQ(run_statement(), "ok");
  EXPECT_GE(clock.now, 2000u);
  ASSERT_FALSE(drawn_at.empty());
  EXPECT_LT(drawn_at[0], 1010u);  // as the hold begins, not after the key
}

TEST_F(CheckBreak, PauseKeepsTheTypeAheadAndWaitsWithoutSpinning) {
  keys.push('a');
  keys.push(ctrl_s);
  keys.push('x', 2000);
  keys.key_available();
  EXPECT_EQ(run_statement(), "ok");
  EXPECT_GE(clock.now, 2000u);
  // 1000 ticks at 20 ms a look: about 1100 looks, each a sleep.
  EXPECT_GT(sleeps, 0);
  EXPECT_LT(sleeps, 1200);
  EXPECT_EQ(keys.take_key(), host::Key('a'));
  EXPECT_FALSE(keys.key_available());
}

// A key while the program is held: it resumes the program (and is taken),
// or does nothing and the hold waits on for the next key.
TEST_F(CheckBreak, KeysWhileHeld) {
  struct Case {
    const char* name;
    host::Key key;  // at tick 2000, held since the start
    bool resumes;
    int echo_flips;
  };
  const Case cases[] = {
      {"a letter resumes", host::make_key(0x2D, 'x'), true, 0},
      {"an arrow resumes", host::keys::left, true, 0},
      {"Ctrl+C resumes and does not break", ctrl_c, true, 0},
      {"Ctrl+P flips the echo and resumes", ctrl_p, true, 1},
      {"Ctrl+S again does nothing", ctrl_s, false, 0},
      {"Ins does nothing", host::keys::ins, false, 0},
  };
  const host::Key z = host::make_key(0x2C, 'z');  // at 4000: resumes in any case
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_watcher();
    echo_flips = 0;
    test::VirtualClock held_clock;
    test::ScriptedKeys held_keys{held_clock};
    process.input.keys = &held_keys;
    held_keys.push(ctrl_s);
    held_keys.push(c.key, 2000);
    held_keys.push(z, 4000);
    held_keys.key_available();
    EXPECT_EQ(run_statement(), "ok");
    EXPECT_GE(held_clock.now, c.resumes ? 2000u : 4000u);
    if (c.resumes) {
      EXPECT_LT(held_clock.now, 4000u);
    }
    EXPECT_FALSE(host::state.watcher.paused.load());
    EXPECT_EQ(echo_flips, c.echo_flips);
    // The key that resumed was taken: z stays only when it came after.
    held_clock.now = 4000;
    EXPECT_EQ(held_keys.take_key(), c.resumes ? std::optional<host::Key>(z) : std::nullopt);
    EXPECT_FALSE(held_keys.key_available());
  }
  process.input.keys = &keys;
}

TEST_F(CheckBreak, ABreakAfterTheResumeBreaks) {
  keys.push(ctrl_s);
  keys.push(ctrl_c, 2000);  // resumes
  keys.key_available();
  EXPECT_EQ(run_statement(), "ok");
  keys.push(ctrl_c, clock.now);
  keys.key_available();
  EXPECT_EQ(run_statement(), "break");
}

TEST_F(CheckBreak, RequestsOfOnePassInOrderEchoPauseBreak) {
  // Pause and break waiting together: the break clears the pause and wins.
  auto& w = host::state.watcher;
  w.echo_request = true;
  w.pause_request = true;
  w.break_request = true;
  w.request_waiting = true;
  EXPECT_EQ(run_statement(), "break");
  EXPECT_EQ(echo_flips, 1);
  EXPECT_FALSE(w.paused.load());
  EXPECT_FALSE(w.request_waiting.load());
}

TEST_F(CheckBreak, TerminateRequestEndsTheRun) {
  host::state.watcher.terminate_request = true;
  host::state.watcher.request_waiting = true;
  EXPECT_EQ(run_statement(), "terminate");
}

TEST_F(CheckBreak, PausedWithAKeyboardThatEndedEndsTheRun) {
  keys.push(ctrl_s);
  keys.key_available();
  // No key can come again to resume: the run ends instead of hanging.
  EXPECT_EQ(run_statement(), "terminate");
  EXPECT_FALSE(host::state.watcher.paused.load());
}

TEST_F(CheckBreak, EndOnBreakThrowsBreakRequest) {
  EXPECT_THROW(end_on_break(), BreakRequest);
}

}  // namespace
}  // namespace splarn
