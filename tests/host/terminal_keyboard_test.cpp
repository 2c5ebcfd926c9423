#include "host/terminal_keyboard.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/key_decoder.hpp"
#include "host/host_state.hpp"
#include "support/no_free_descriptor.hpp"
#include "support/twins.hpp"

namespace splarn::host {
namespace {

using Clock = std::chrono::steady_clock;

// The keyboard's own clock in these tests: it stands still until a test
// moves it, so no Esc time-out passes while a loaded machine is slow.
std::atomic<std::uint64_t> virtual_now{1000};
std::uint64_t virtual_clock() { return virtual_now.load(); }

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_watcher();
    ASSERT_EQ(pipe(fds), 0);
    keys = std::make_unique<TerminalKeyboard>(fds[0], virtual_clock);
    keys->start();
  }
  void TearDown() override {
    keys->stop();
    keys.reset();
    if (fds[1] >= 0) close(fds[1]);
    close(fds[0]);
    test::reset_watcher();
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Waits until `n` presses in all were seen (at most 2 s).
  void await_presses(std::uint64_t n) {
    auto limit = Clock::now() + std::chrono::seconds(2);
    while (keys->presses() < n && Clock::now() < limit) keys->wait_event(keys->presses(), 100);
    ASSERT_EQ(keys->presses(), n);
  }
  std::vector<Key> drain() {
    std::vector<Key> out;
    while (auto k = keys->take_key()) out.push_back(*k);
    return out;
  }
  int fds[2] = {-1, -1};
  std::unique_ptr<TerminalKeyboard> keys;
};

TEST_F(KeyboardTest, KeysAreDecodedAndBufferedInOrder) {
  type("ab\x1b[A\r\xc3\xa9");
  await_presses(5);
  EXPECT_EQ(drain(), (std::vector<Key>{0x0061, 0x0062, keys::up, keys::enter, 0x0082}));
  EXPECT_FALSE(state.watcher.request_waiting.load());
  EXPECT_FALSE(keys->ended());
}

struct WatcherCase {
  const char* name;
  std::string bytes;
  bool paused;
  bool brk, pause, echo;
  std::vector<Key> buffered;
};

TEST_F(KeyboardTest, WatcherCombinations) {
  const WatcherCase cases[] = {
      {"Ctrl+C breaks", "\x03", false, true, false, false, {}},
      {"Ctrl+S pauses", "\x13", false, false, true, false, {}},
      {"Ctrl+P echoes and goes on", "\x10", false, false, false, true, {keys::ctrl_prtsc}},
      {"Ctrl+C while paused resumes", "\x03", true, false, true, false, {}},
      {"Ctrl+S while paused does nothing", "\x13", true, false, false, false, {}},
      {"Ctrl+P while paused echoes and resumes", "\x10", true, false, true, true, {}},
      {"Ins while paused does nothing", "\x1b[2~", true, false, false, false, {}},
      {"a key while paused resumes and is taken", "x", true, false, true, false, {}},
      {"an arrow while paused resumes", "\x1b[D", true, false, true, false, {}},
      {"Ins when not paused is a key", "\x1b[2~", false, false, false, false, {keys::ins}},
  };
  std::uint64_t presses = 0;
  for (const auto& c : cases) {
    test::reset_watcher();
    state.watcher.paused = c.paused;
    type(c.bytes);
    await_presses(++presses);
    EXPECT_EQ(state.watcher.break_request.load(), c.brk) << c.name;
    EXPECT_EQ(state.watcher.pause_request.load(), c.pause) << c.name;
    EXPECT_EQ(state.watcher.echo_request.load(), c.echo) << c.name;
    EXPECT_EQ(state.watcher.request_waiting.load(), c.brk || c.pause || c.echo) << c.name;
    EXPECT_EQ(drain(), c.buffered) << c.name;
  }
}

TEST_F(KeyboardTest, KeysPastAFullBufferWaitAndEnterItInOrder) {
  // 1,000 keys at once: the reader never finds more than 15 ahead of it, and
  // takes every one of them, in the order typed.
  std::string typed;
  for (int i = 0; i < 1000; ++i) typed += char('a' + i % 26);
  type(typed);
  await_presses(1000);
  std::string got;
  while (auto k = keys->take_key()) got += char(key_char(*k));
  EXPECT_EQ(got, typed);
}

TEST(KeyBuffer, HoldsFifteenAndTheRestWaitBehindIt) {
  KeyBuffer b;
  for (Key k = 1; k <= 20; ++k) b.push(k);
  EXPECT_EQ(b.buffered(), KeyBuffer::capacity);
  EXPECT_EQ(b.waiting(), 5u);
  // Each key taken lets the first waiting one in.
  EXPECT_EQ(b.take(), Key(1));
  EXPECT_EQ(b.buffered(), KeyBuffer::capacity);
  EXPECT_EQ(b.waiting(), 4u);
  for (Key k = 2; k <= 20; ++k) EXPECT_EQ(b.take(), k);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.take(), std::nullopt);
  for (Key k = 1; k <= 20; ++k) b.push(k);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.waiting(), 0u);
}

TEST(KeyBuffer, KeepsNoMoreThanItsRoom) {
  KeyBuffer b;
  constexpr std::size_t all = KeyBuffer::capacity + KeyBuffer::waiting_capacity;
  for (std::size_t i = 0; i < all; ++i) ASSERT_TRUE(b.push(Key(i)));
  EXPECT_EQ(b.room(), 0u);
  EXPECT_FALSE(b.push(Key(1)));
  EXPECT_EQ(b.waiting(), KeyBuffer::waiting_capacity);
  // Round the ring: taken and filled again, the order holds.
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(b.take(), Key(i));
  for (std::size_t i = all; i < all + 100; ++i) ASSERT_TRUE(b.push(Key(i)));
  for (std::size_t i = 100; i < all + 100; ++i) ASSERT_EQ(b.take(), Key(i));
  EXPECT_TRUE(b.empty());
}

// A paste far larger than the keys the program keeps: once they are all
// kept the reader takes no more bytes, so the rest stays in the terminal
// (here the pipe, whose writer is held up), and as the flow takes keys the
// reader goes on: every key arrives, in order.
TEST_F(KeyboardTest, APasteLargerThanTheRoomWaitsInTheTerminalAndArrivesWhole) {
  constexpr std::size_t kept = KeyBuffer::capacity + KeyBuffer::waiting_capacity;
  std::string typed;
  for (std::size_t i = 0; i < 4 * kept; ++i) typed += char('a' + i % 26);
  std::atomic<std::size_t> written{0};
  std::thread writer([&] {
    for (std::size_t at = 0; at < typed.size();) {
      const ssize_t n = write(fds[1], typed.data() + at, std::min<std::size_t>(4096, typed.size() - at));
      if (n <= 0) return;
      at += std::size_t(n);
      written = at;
    }
  });
  await_presses(kept);
  // Held: nothing more is read however long the flow takes nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(keys->presses(), kept);
  EXPECT_LT(written.load(), typed.size()) << "the writer was never held up";
  std::string got;
  auto limit = Clock::now() + std::chrono::seconds(20);
  while (got.size() < typed.size() && Clock::now() < limit) {
    if (auto k = keys->take_key()) got += char(key_char(*k));
    else keys->wait_event(keys->presses(), 100);
  }
  writer.join();
  EXPECT_EQ(got.size(), typed.size());
  EXPECT_TRUE(got == typed) << "keys lost or out of order";
  EXPECT_EQ(keys->presses(), typed.size());
}

TEST_F(KeyboardTest, WatcherKeysActAtOnceBehindWaitingKeysAndFlushDiscardsAll) {
  // Ctrl+C after 200 keys breaks at once; Ctrl+P's own key keeps its place.
  type(std::string(200, 'x') + "" + "" + "y");
  await_presses(203);
  EXPECT_TRUE(state.watcher.break_request.load());
  EXPECT_TRUE(state.watcher.echo_request.load());
  // Flushing discards the waiting keys with the buffer: nothing typed before
  // it comes afterwards.
  keys->flush();
  EXPECT_FALSE(keys->key_available());
  type("z");
  await_presses(204);
  EXPECT_EQ(drain(), std::vector<Key>{0x007A});

  type(std::string(20, 'x') + "" + "w");
  await_presses(226);
  auto got = drain();
  ASSERT_EQ(got.size(), 22u);
  EXPECT_EQ(got[20], keys::ctrl_prtsc);
  EXPECT_EQ(got[21], 0x0077);
}

TEST_F(KeyboardTest, ABareEscWaitsForItsTimeOutOnTheKeyboardsClock) {
  // Real time passes but the keyboard's clock stands: the Esc stays open,
  // and one millisecond short of the time-out the bytes after it still
  // make one key with it.
  type("\x1b");
  keys->wait_event(keys->presses(), 3 * esc_timeout_ms);
  EXPECT_EQ(keys->presses(), 0u);
  virtual_now += esc_timeout_ms - 1;
  wake_keyboard_now();
  type("[D");
  await_presses(1);
  EXPECT_EQ(drain(), std::vector<Key>{keys::left});

  // Once the clock has moved on by the time-out, the Esc is a key of its
  // own.  The clock is moved until the thread has seen the byte come and
  // the time pass (it may read the byte after a move).
  type("\x1b");
  for (int i = 0; i < 100 && keys->presses() == 1; ++i) {
    virtual_now += esc_timeout_ms;
    wake_keyboard_now();
    keys->wait_event(1, 20);
  }
  await_presses(2);
  EXPECT_EQ(drain(), std::vector<Key>{keys::esc});
}

TEST_F(KeyboardTest, WaitEventEndsOnAKeyAFlagOrTheTimeOut) {
  // Time-out.
  auto t0 = Clock::now();
  keys->wait_event(keys->presses(), 60);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(55));

  // A key typed by another thread wakes a wait without limit.
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    type("k");
  });
  keys->wait_event(keys->presses(), -1);
  typist.join();
  EXPECT_TRUE(keys->key_available());

  // A press the caller has not seen yet returns at once; so does a raised
  // watcher flag with the buffer empty.
  std::uint64_t mark = keys->presses() - 1;
  t0 = Clock::now();
  keys->wait_event(mark, 5000);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
  keys->flush();
  EXPECT_FALSE(keys->key_available());
  state.watcher.request_waiting = true;
  t0 = Clock::now();
  keys->wait_event(keys->presses(), 5000);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST_F(KeyboardTest, SignalWakeCountsAsAPressAndWakesAWait) {
  std::thread sig([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    wake_keyboard_now(Wake::interrupt);
  });
  auto t0 = Clock::now();
  keys->wait_event(0, 5000);
  sig.join();
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_EQ(keys->presses(), 1u);
  EXPECT_FALSE(keys->key_available());
}

TEST_F(KeyboardTest, EndOfTheKeyTerminal) {
  type("z\x1b");  // the Esc is resolved at the end, not lost
  close(fds[1]);
  fds[1] = -1;
  await_presses(2);
  EXPECT_FALSE(keys->ended());  // keys still buffered
  EXPECT_EQ(drain(), (std::vector<Key>{0x007A, keys::esc}));
  auto limit = Clock::now() + std::chrono::seconds(2);
  while (!keys->ended() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(keys->ended());
  keys->wait_event(keys->presses(), -1);  // must not hang
}

TEST(KeyboardWithoutTerminal, EndedButTimedWaitsStillWait) {
  test::reset_watcher();
  TerminalKeyboard keys(-1);
  keys.start();
  EXPECT_TRUE(keys.ended());
  auto t0 = Clock::now();
  keys.wait_event(keys.presses(), 40);  // a timed pause still lasts
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(35));
  keys.wait_event(keys.presses(), -1);  // returns: nothing can come
  keys.stop();
  keys.stop();  // twice is fine
}

// The wake pipe needs two descriptors.  With fewer free the keyboard says it
// has none, takes none (the one that was free stays free) and never starts
// a reader that nothing could stop; with two it starts and stops.  An alarm
// ends a child that hangs.
TEST(KeyboardWithoutFreeDescriptors, NoWakePipeNoReaderAndNoHang) {
  auto run = [](bool expect_pipe) {
    ::alarm(5);
    {
      TerminalKeyboard keys(-1);
      if (keys.has_wake_pipe() != expect_pipe) return 1;
      keys.start();
      wake_keyboard_now();
      keys.stop();
    }
    // Nothing kept: the descriptors are free again.
    int a = ::dup(0), b = ::dup(0);
    if (a < 0 || (expect_pipe && b < 0)) return 2;
    return 0;
  };
  EXPECT_EQ(test::with_free_descriptors(1, [&] { return run(false); }), 0);
  EXPECT_EQ(test::with_free_descriptors(2, [&] { return run(true); }), 0);
}

}  // namespace
}  // namespace splarn::host
