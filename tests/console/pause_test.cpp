// The timed pause on the virtual clock: its tick counts, the keys and
// requests that end it, and the key left for the next line entry.
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "console/pause.hpp"
#include "host/key_decoder.hpp"
#include "host/host_state.hpp"
#include "runtime/process.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

// The expected values are seconds times 18.2 rounded to the nearest tick: 3 gives 54.6, so 55, and
// 5 gives exactly 91. A result of 0 means no limit, which is what zero, negative values and
// anything from 131072 up return.
TEST(PauseTicks, EighteenPointTwoPerSecondRounded) {
  struct Case { std::int32_t seconds; std::uint32_t ticks; };
  const Case cases[] = {
      {1, 18}, {2, 36}, {3, 55}, {4, 73}, {5, 91}, {10, 182}, {13, 237},
      {131071, 2385492},
      // No limit: the pause lasts until a key.
      {0, 0}, {-1, 0}, {-131072, 0}, {131072, 0}, {2147483647, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pause_ticks(c.seconds), c.ticks) << c.seconds;
}

class PauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_watcher();
    init_console(&display, nullptr, false);
    init_line_entry(nullptr);
    process.input = InputServices{&keys, &clock};
  }
  // process.input holds pointers to this fixture's keys and clock, so it is cleared before they
  // are destroyed. The watcher is shared state, and a request left set would end a pause in the
  // next test.
  void TearDown() override {
    process.input = InputServices{};
    test::reset_watcher();
  }
  test::VirtualClock clock;
  // Built on the clock, so it must stay declared after it.
  test::ScriptedKeys keys{clock};
  host::MemoryDisplay display;
};

TEST_F(PauseTest, LastsItsTicksWithoutAKey) {
  for (std::int32_t s : {2, 3, 5, 131071}) {
    SCOPED_TRACE(s);
    // Later than the longest pause here, 2385492 ticks, so only the limit can end the wait.
    keys.push(host::make_key(0x1E, 'a'), clock.now + 5'000'000);  // long after
    const std::uint64_t start = clock.now;
    const int waits_before = keys.waits;
    pause_seconds(s);
    EXPECT_EQ(clock.now - start, pause_ticks(s));
    EXPECT_LE(keys.waits - waits_before, 2);  // it sleeps, it does not spin
    clock.now += 5'000'000;  // let the far key arrive, and drop it
    keys.flush();
  }
}

TEST_F(PauseTest, DrawsTheScreenBeforeWaiting) {
  print_text("Lines per new file:");
  pause_seconds(2);
  EXPECT_GE(display.full_presents, 1);
}

// Tick 10 falls inside the 36 ticks of two seconds. The pause leaves the x unread, and the enter
// at tick 100 then completes the entry.
TEST_F(PauseTest, AKeyEndsItAndIsReadByTheNextEntry) {
  const std::uint64_t start = clock.now;
  keys.push(host::make_key(0x2D, 'x'), start + 10);
  keys.push(host::keys::enter, start + 100);
  pause_seconds(2);
  EXPECT_EQ(clock.now, start + 10);
  EXPECT_TRUE(keys.key_available());
  EXPECT_EQ(read_console_line("", 3), "x");
}

TEST_F(PauseTest, ShiftAloneEndsItAndLeavesNoKey) {
  const std::uint64_t start = clock.now;
  keys.push_press(start + 7);
  // Due after the 36-tick limit, so it can't be what ends the pause.
  keys.push(host::make_key(0x1E, 'a'), start + 1000);
  pause_seconds(2);
  EXPECT_EQ(clock.now, start + 7);
  EXPECT_FALSE(keys.key_available());
}

TEST_F(PauseTest, WithoutALimitOnlyAKeyEndsIt) {
  for (std::int32_t s : {0, -1, 131072}) {
    SCOPED_TRACE(s);
    const std::uint64_t start = clock.now;
    keys.push(host::make_key(0x1E, 'a'), start + 1'000'000);
    pause_seconds(s);
    EXPECT_EQ(clock.now, start + 1'000'000);
    // The pause leaves its key waiting, which would end the next round at once.
    keys.flush();
  }
}

TEST_F(PauseTest, ABreakEndsItForTheNextStatement) {
  const std::uint64_t start = clock.now;
  keys.push(host::keys::ctrl_c, start + 4);  // taken by the watcher
  pause_seconds(2);
  EXPECT_EQ(clock.now, start + 4);
  EXPECT_TRUE(host::state.watcher.break_request.load());
}

// Both flags are set beforehand and the pause has no limit, so an unmoved clock shows the request
// is seen before any waiting.
TEST_F(PauseTest, ATerminateRequestEndsIt) {
  host::state.watcher.terminate_request = true;
  host::state.watcher.request_waiting = true;
  const std::uint64_t start = clock.now;
  keys.push(host::make_key(0x1E, 'a'), start + 1000);
  pause_seconds(0);
  EXPECT_EQ(clock.now, start);
}

}  // namespace
}  // namespace splarn
