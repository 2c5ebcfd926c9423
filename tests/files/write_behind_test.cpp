// Write-behind: the gathered path against the plain one.  Each pattern of
// writes runs twice in a child process (plain, then gathered), under a file
// size limit where it has one, and both runs must leave the same files,
// raise the same error at the same call site and leave the channel in the
// same state.  Then: every wait, output, open and read of the file has the
// gathered blocks out first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "console/pause.hpp"
#include "files/read.hpp"
#include "files/temp_drive.hpp"
#include "files/write.hpp"
#include "host/screen.hpp"
#include "host/write_behind.hpp"
#include "runtime/location.hpp"
#include "runtime/process.hpp"
#include "runtime/wait.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

using test::TempDrive;

// What a run leaves behind.
struct Outcome {
  int code = -1;        // the error raised, 0 for none
  int offset = -1;      // the call site it was raised at
  int open_after = -1;  // whether channel 3 is still open after the error
  std::string seen;     // what a reader of the file saw during the run
  std::string file;     // the file afterwards
  std::string other;    // the second file afterwards, if any
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.code == b.code && a.offset == b.offset && a.open_after == b.open_after && a.seen == b.seen &&
         a.file == b.file && a.other == b.other;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{code " << o.code << ", offset " << o.offset << ", open " << o.open_after << ", seen "
            << o.seen.size() << " bytes, file " << o.file.size() << " bytes, other " << o.other.size() << " bytes}";
}

// The line written at step i: a length from the pattern, bytes that tell
// the lines apart.
std::string line_of(std::size_t length, std::size_t i) {
  std::string s(length, char('a' + i % 26));
  if (length > 0) s[0] = char('0' + i % 10);
  return s;
}

struct Pattern {
  const char* name;
  std::size_t lines;
  std::function<std::size_t(std::size_t)> length;
  bool two_files = false;  // alternates between two files every 40 lines
  bool read_back = false;  // a reader opened on the file half way reads it all at the end
};

// The writes of a pattern; every write carries its own call site.
void run_pattern(const Pattern& p, std::string& seen) {
  open_channel("out", 3, OpenMode::output);
  if (p.two_files) open_channel("other", 4, OpenMode::output);
  for (std::size_t i = 0; i < p.lines; ++i) {
    if (p.read_back && i == p.lines / 2) open_channel("out", 2, OpenMode::input);
    record_call_site(std::uint16_t(0x100 + i));
    const ChannelNumber to = p.two_files && (i / 40) % 2 == 1 ? 4 : 3;
    write_line(to, line_of(p.length(i), i));
  }
  if (p.read_back) {
    ByteString line;
    while (at_end(2) == 0) {
      select_input(2);
      read_line(line);
      seen += line;
      seen += '\n';
    }
  }
  record_call_site(0x7000);
  close_channels();
}

// Runs the pattern in a child with write-behind on or off and files limited
// to `limit` bytes.
Outcome run_in_child(const TempDrive& d, const Pattern& p, rlim_t limit, bool gathered) {
  d.write("out", std::string(3000, 'o'));  // old contents, cut off by the first flush
  d.write("other", "");
  std::remove(d.path("outcome").c_str());
  std::remove(d.path("seen").c_str());
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    host::enable_write_behind(gathered);
    std::string seen;
    Outcome o;
    try {
      rlimit lim{limit, RLIM_INFINITY};  // the soft limit alone, so that it can be lifted again
      if (limit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &lim);
      run_pattern(p, seen);
      o.code = 0;
    } catch (const RunTimeError& e) {
      o.code = e.code;
      o.offset = process.location.offset;
      o.open_after = find_channel(3) != nullptr;
    }
    // What is still open is closed as the end of the program would.
    for (int i = 0; i < 10 && !files.channel_table.empty(); ++i) {
      try {
        close_channels();
      } catch (const RunTimeError&) {
      }
    }
    rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
    std::ofstream(d.path("outcome")) << o.code << ' ' << o.offset << ' ' << o.open_after;
    std::ofstream(d.path("seen"), std::ios::binary) << seen;
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome o;
  std::ifstream(d.path("outcome")) >> o.code >> o.offset >> o.open_after;
  o.seen = d.read("seen");
  o.file = d.read("out");
  o.other = d.read("other");
  return o;
}

TEST(WriteBehind, SameFilesAndErrorsAsPlainWrites) {
  const Pattern patterns[] = {
      {"short lines", 12000, [](std::size_t i) { return i % 37; }},
      {"whole blocks", 700, [](std::size_t) { return std::size_t(510); }},
      {"long lines", 150, [](std::size_t i) { return 2000 + i % 1500; }},
      {"two files", 9000, [](std::size_t i) { return 10 + i % 50; }, true},
      {"read back", 9000, [](std::size_t i) { return 10 + i % 50; }, false, true},
  };
  // No limit; none at all; inside the first block; block boundaries; inside
  // and at the end of a gather; far into the file.
  const rlim_t limits[] = {RLIM_INFINITY, 0, 100, 512, 1000, 1024, 65536 + 300, host::gather_capacity,
                           host::gather_capacity + 3 * 512 + 7, 250000};
  TempDrive d;
  for (const Pattern& p : patterns) {
    for (rlim_t limit : limits) {
      SCOPED_TRACE(std::string(p.name) + ", limit " + std::to_string(limit));
      const Outcome plain = run_in_child(d, p, limit, false);
      const Outcome gathered = run_in_child(d, p, limit, true);
      ASSERT_GE(plain.code, 0) << "the child did not finish";
      EXPECT_EQ(gathered, plain);
      if (limit == RLIM_INFINITY) {
        EXPECT_EQ(plain.code, 0);
        EXPECT_GT(plain.file.size(), host::gather_capacity);
      } else if (limit < plain.file.size() + 1 || plain.code != 0) {
        EXPECT_EQ(plain.code, err::disk_full);
      }
    }
  }
}

// A key source that notes how much of the file is there when the program
// first waits, and then gives Enter.
class WatchingKeys final : public host::KeySource {
 public:
  explicit WatchingKeys(const TempDrive& d) : d_(d) {}
  bool key_available() override { return given_ > 0; }
  std::optional<host::Key> take_key() override {
    if (given_ == 0) return std::nullopt;
    --given_;
    return host::make_key(0x1C, 13);
  }
  void wait_event(std::uint64_t, int) override {
    if (seen_at_wait < 0) seen_at_wait = long(d_.read("out").size());
    ++presses_;
    ++given_;
  }
  std::uint64_t presses() override { return presses_; }
  void flush() override { given_ = 0; }
  bool ended() override { return false; }
  long seen_at_wait = -1;

 private:
  const TempDrive& d_;
  std::uint64_t presses_ = 0;
  int given_ = 0;
};

class WriteBehindSettles : public ::testing::Test {
 protected:
  void SetUp() override {
    host::enable_write_behind(true);
    saved_hook_ = process.hooks.settle_writes;
    process.hooks.settle_writes = settle_writes;
    init_console(&display_, nullptr, false, nullptr);
    process.input = InputServices{&keys_, &clock_};
    init_line_entry(nullptr);
  }
  void TearDown() override {
    host::enable_write_behind(false);
    process.hooks.settle_writes = saved_hook_;
    process.input = InputServices{};
  }
  // 100 whole blocks and a few bytes: all gathered, none in the file yet.
  void write_blocks() {
    open_channel("out", 3, OpenMode::output);
    for (int i = 0; i < 100; ++i) write_line(3, std::string(510, 'w'));
    write_line(3, "tail");
    ASSERT_TRUE(host::gather_pending());
    ASSERT_EQ(d_.read("out"), "");
  }
  static constexpr std::size_t written = 100 * 512;  // "tail" waits in the channel

  TempDrive d_;
  host::MemoryDisplay display_;
  struct Ticks final : host::TickSource {
    std::uint64_t ticks() override { return now += 5; }
    int ms_until(std::uint64_t) override { return 1; }
    std::uint64_t now = 0;
  } clock_;
  WatchingKeys keys_{d_};
  std::function<void()> saved_hook_;
};

TEST_F(WriteBehindSettles, APauseHasTheBlocksWrittenBeforeItWaits) {
  write_blocks();
  pause_seconds(2);
  EXPECT_EQ(keys_.seen_at_wait, long(written));
  EXPECT_FALSE(host::gather_pending());
}

TEST_F(WriteBehindSettles, LineEntryHasTheBlocksWrittenBeforeItWaits) {
  write_blocks();
  read_console_line("", 1);
  EXPECT_EQ(keys_.seen_at_wait, long(written));
}

TEST_F(WriteBehindSettles, OutputOpenAndCloseEachHaveTheBlocksWrittenFirst) {
  const std::function<void()> steps[] = {
      [] { print_text("Complete!"); },
      [] { locate(12, 16); },
      [] { clear_view(); },
      [this] {
        d_.write("in", "x\r\n");
        open_channel("in", 2, OpenMode::input);
      },
  };
  for (const auto& step : steps) {
    write_blocks();
    step();
    EXPECT_EQ(d_.read("out").size(), written);
    close_channels();
    EXPECT_EQ(d_.read("out").size(), 100 * 512u + 6);
  }
}

// An output or a wait that nothing in the program tells about the gathered
// blocks (the line editor's echo drawn on its own, direct console output, a
// wait on the keyboard or for a time written here and not in the program):
// the blocks are in the file before anything is drawn or waited for.
TEST_F(WriteBehindSettles, AnOutputOrAWaitOfItsOwnStillComesAfterTheBlocks) {
  struct Recording final : host::Display {
    explicit Recording(const TempDrive& d) : d_(d) {}
    bool present(const host::ScreenCells&) override {
      note();
      return true;
    }
    void present_now(const host::ScreenCells&) override { note(); }
    void redraw(const host::ScreenCells&) override { note(); }
    void bell() override {}
    void note() {
      if (seen < 0) seen = long(d_.read("out").size());
    }
    long seen = -1;
    const TempDrive& d_;
  } recording{d_};
  long seen_at_sleep = -1;
  test::TwinHost twin;
  twin.on_sleep = [&](int) {
    if (seen_at_sleep < 0) seen_at_sleep = long(d_.read("out").size());
  };
  process.services = &twin;
  struct Case {
    const char* what;
    std::function<void()> step;
    const long* seen;
  };
  const Case cases[] = {
      {"the editor's echo drawn", [] { screen_glyph('x'); refresh_display(); }, &recording.seen},
      {"direct console output", [] { direct_output("x"); }, &recording.seen},
      {"a wait for a key", [this] { wait_step({.keys = &keys_, .press_mark = keys_.presses()}); },
       &keys_.seen_at_wait},
      {"a wait for a time", [] { wait_step({.timeout_ms = 5}); }, &seen_at_sleep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    init_console(&recording, nullptr, false, nullptr);
    write_blocks();
    recording.seen = keys_.seen_at_wait = seen_at_sleep = -1;
    c.step();
    EXPECT_EQ(*c.seen, long(written));
    close_channels();
  }
  process.services = &host::bare_host();
}

// The forced end from a signal handler writes what is gathered and what
// the channel holds, each in place, and cuts the old contents off; the
// normal writing that follows it (had the handler returned) gives the same
// file, with nothing written twice.  From another thread it does nothing:
// only the thread that writes the files can be sure of their state.
TEST_F(WriteBehindSettles, AForcedEndWritesTheGatheredBlocksAndTheChannelInPlace) {
  d_.write("out", std::string(200000, 'o'));
  open_channel("out", 3, OpenMode::output);
  for (int i = 0; i < 300; ++i) write_line(3, line_of(510, std::size_t(i)));  // one gather out, 44 blocks held
  const std::size_t on_disk = d_.read("out").size();
  ASSERT_TRUE(host::gather_pending());
  std::thread other([] { host::write_unsaved_now(); });
  other.join();
  EXPECT_EQ(d_.read("out").size(), on_disk);
  host::write_unsaved_now();
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += line_of(510, std::size_t(i)) + "\r\n";
  EXPECT_EQ(d_.read("out"), expected);
  close_channels();
  EXPECT_EQ(d_.read("out"), expected);
}

// The forced end struck at any moment of a job that writes line after line
// (a timer signal whose handler writes what is unsaved and exits, as the
// last resort does): the file holds whole lines, a prefix of what the job
// writes, and nothing of its old contents.
std::string forced_end_file(const TempDrive& d, const Pattern& p, std::size_t lines, long delay_us) {
  d.write("out", std::string(3000, 'o') + "\r\n");
  pid_t pid = ::fork();
  if (pid == 0) {
    host::enable_write_behind(true);
    struct sigaction sa{};
    sa.sa_handler = [](int) {
      host::write_unsaved_now();
      ::_exit(0);
    };
    sigaction(SIGALRM, &sa, nullptr);
    open_channel("out", 3, OpenMode::output);
    itimerval t{};
    t.it_value.tv_sec = delay_us / 1000000;
    t.it_value.tv_usec = delay_us % 1000000;
    setitimer(ITIMER_REAL, &t, nullptr);
    for (std::size_t i = 0; i < lines; ++i) write_line(3, line_of(p.length(i), i));
    for (;;) pause();
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return d.read("out");
}

TEST(WriteBehind, AForcedEndLeavesWholeLinesWhereverItStrikes) {
  const Pattern patterns[] = {
      {"short lines", 0, [](std::size_t i) { return i % 37; }},
      {"whole blocks", 0, [](std::size_t) { return std::size_t(510); }},
      {"long lines", 0, [](std::size_t i) { return 2000 + i % 1500; }},
  };
  const long delays_us[] = {60, 150, 400, 700, 1300, 1900, 2900, 4100, 6000, 9300, 45000};
  TempDrive d;
  for (const Pattern& p : patterns) {
    std::string job;
    std::size_t lines = 0;
    for (; job.size() < 8 * 1024 * 1024; ++lines) job += line_of(p.length(lines), lines) + "\r\n";
    for (long delay : delays_us) {
      SCOPED_TRACE(std::string(p.name) + ", after " + std::to_string(delay) + " us");
      const std::string file = forced_end_file(d, p, lines, delay);
      ASSERT_LE(file.size(), job.size());
      EXPECT_TRUE(file == job.substr(0, file.size())) << file.size() << " bytes are not a prefix of the job";
      if (!file.empty()) {
        EXPECT_EQ(file.substr(file.size() - 2), "\r\n") << "ends inside a line";
      }
      if (delay == 45000) {
        EXPECT_GT(file.size(), 0u);
      }
    }
  }
}

}  // namespace
}  // namespace splarn
