// The watcher's rule as a table: each key, paused or not, and what it asks
// of check_break and what goes on into the buffer.  No thread, no terminal.
#include <gtest/gtest.h>

#include <optional>

#include "host/key_decoder.hpp"
#include "host/keyboard.hpp"
#include "host/host_state.hpp"
#include "support/twins.hpp"

namespace splarn::host {
namespace {

struct RuleCase {
  const char* name;
  Key key;
  bool paused;
  bool brk, pause, echo;
  std::optional<Key> passed;
};

constexpr Key a = make_key(0x1E, 'a');

const RuleCase rule_cases[] = {
    {"Ctrl+C breaks", keys::ctrl_c, false, true, false, false, std::nullopt},
    {"Ctrl+C while paused resumes", keys::ctrl_c, true, false, true, false, std::nullopt},
    {"Ctrl+S pauses", keys::ctrl_s, false, false, true, false, std::nullopt},
    {"Ctrl+S while paused does nothing", keys::ctrl_s, true, false, false, false, std::nullopt},
    {"Ctrl+P echoes and goes on as Ctrl+PrtSc", keys::ctrl_p, false, false, false, true, keys::ctrl_prtsc},
    {"Ctrl+P while paused echoes and resumes", keys::ctrl_p, true, false, true, true, std::nullopt},
    {"Ins while paused does nothing", keys::ins, true, false, false, false, std::nullopt},
    {"Ins when not paused is a key", keys::ins, false, false, false, false, keys::ins},
    {"a letter while paused resumes and is taken", a, true, false, true, false, std::nullopt},
    {"an arrow while paused resumes", keys::left, true, false, true, false, std::nullopt},
    {"a letter goes on", a, false, false, false, false, a},
    // Only the terminal's Ctrl+ keys are the combinations: the same
    // characters with another scan code, and Ctrl+PrtSc itself, are keys.
    {"character 3 without its scan code", make_key(0, 3), false, false, false, false, make_key(0, 3)},
    {"character 19 without its scan code", make_key(0, 19), false, false, false, false, make_key(0, 19)},
    {"Ctrl+PrtSc is a key", keys::ctrl_prtsc, false, false, false, false, keys::ctrl_prtsc},
};

TEST(WatcherRule, Table) {
  for (const auto& c : rule_cases) {
    SCOPED_TRACE(c.name);
    WatcherStep step = watch_key(c.key, c.paused);
    EXPECT_EQ(step.break_request, c.brk);
    EXPECT_EQ(step.pause_request, c.pause);
    EXPECT_EQ(step.echo_request, c.echo);
    EXPECT_EQ(step.passed, c.passed);
  }
}

TEST(WatcherRule, RaisingSetsTheRequestsAndTheWaitingFlag) {
  for (const auto& c : rule_cases) {
    SCOPED_TRACE(c.name);
    test::reset_watcher();
    raise_requests(state.watcher, watch_key(c.key, c.paused));
    EXPECT_EQ(state.watcher.break_request.load(), c.brk);
    EXPECT_EQ(state.watcher.pause_request.load(), c.pause);
    EXPECT_EQ(state.watcher.echo_request.load(), c.echo);
    EXPECT_EQ(state.watcher.request_waiting.load(), c.brk || c.pause || c.echo);
    EXPECT_FALSE(state.watcher.paused.load());  // only check_break changes it
  }
  test::reset_watcher();
}

}  // namespace
}  // namespace splarn::host
