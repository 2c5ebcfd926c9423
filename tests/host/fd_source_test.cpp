// Redirected standard input on a host file descriptor: bytes one at a time,
// the end of the input, and a pipe that brings nothing while the host asks
// the run to end or a resize asks for the screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "host/io.hpp"
#include "host/keyboard.hpp"
#include "host/redraw.hpp"
#include "host/screen.hpp"
#include "host/terminal.hpp"
#include "host/wait.hpp"
#include "host/host_state.hpp"
#include "support/twins.hpp"

namespace splarn::host {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void close_writer() {
    ::close(fd[1]);
    fd[1] = -1;
  }
};

// Waits (at most 5 s) until thread `tid` of this process sleeps in poll:
// the read under test is waiting for its byte.  False when it never does.
bool waits_in_poll(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < limit) {
    std::ifstream in(path);
    long number = -1;
    in >> number;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    if (number == SYS_ppoll) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(FdSource, BytesThenTheEnd) {
  Pipe p;
  const std::string bytes("a\0\xff\r", 4);
  ASSERT_EQ(::write(p.fd[1], bytes.data(), bytes.size()), 4);
  p.close_writer();
  FdSource in(p.fd[0]);
  EXPECT_EQ(in.read_byte(), 'a');
  EXPECT_EQ(in.read_byte(), 0);
  EXPECT_EQ(in.read_byte(), 0xFF);
  EXPECT_EQ(in.read_byte(), '\r');
  EXPECT_EQ(in.read_byte(), ByteSource::end);
  EXPECT_EQ(in.read_byte(), ByteSource::end);
}

TEST(FdSource, AnEmptyPipeIsNotReadyAndNamesWhatToWaitFor) {
  Pipe p;
  FdSource in(p.fd[0]);
  EXPECT_EQ(in.read_byte(), ByteSource::not_ready);
  EXPECT_EQ(in.wait_fd(), p.fd[0]);
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_EQ(in.read_byte(), 'x');
  EXPECT_EQ(in.read_byte(), ByteSource::not_ready);
}

// The host's one wait on an empty pipe: a byte that comes once it waits
// ends it as ready; a request of the watcher from another thread (the
// keyboard reader, a signal handler) or a redraw request ends it as what it
// is, and nothing is taken or drawn there.
TEST(HostWait, APipeWaitEndsOnTheByteOrOnWhatTheWatcherOrARedrawSays) {
  Pipe p;
  test::reset_watcher();
  const pid_t waiter = pid_t(::syscall(SYS_gettid));
  {
    std::thread late([&] {
      EXPECT_TRUE(waits_in_poll(waiter));
      ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
    });
    EXPECT_EQ(wait({.fd = p.fd[0], .events = POLLIN}), WaitEnd::ready);
    late.join();
    char b;
    ASSERT_EQ(::read(p.fd[0], &b, 1), 1);
  }
  struct Case { const char* what; std::atomic<bool> WatcherFlags::*flag; WaitEnd end; };
  for (Case c : {Case{"break", &WatcherFlags::break_request, WaitEnd::request},
                 Case{"pause", &WatcherFlags::pause_request, WaitEnd::request},
                 Case{"printer echo", &WatcherFlags::echo_request, WaitEnd::request},
                 Case{"end of the run", &WatcherFlags::terminate_request, WaitEnd::request},
                 Case{"a resize", nullptr, WaitEnd::redraw}}) {
    SCOPED_TRACE(c.what);
    test::reset_watcher();
    std::thread request([&] {
      EXPECT_TRUE(waits_in_poll(waiter));
      if (c.flag == nullptr) {
        request_redraw();
        return;
      }
      (state.watcher.*c.flag).store(true);
      if (c.flag != &WatcherFlags::terminate_request) state.watcher.request_waiting.store(true);
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(wait({.fd = p.fd[0], .events = POLLIN}), c.end);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    request.join();
    EXPECT_TRUE(c.flag == nullptr || (state.watcher.*c.flag).load()) << "the wait took the request itself";
    if (c.flag == nullptr) {
      EXPECT_TRUE(redraw_pending()) << "the wait drew the redraw itself";
      // Inside a drawing a redraw is not for this wait: it waits on.
      std::thread late([&] {
        EXPECT_TRUE(waits_in_poll(waiter));
        ASSERT_EQ(::write(p.fd[1], "y", 1), 1);
      });
      EXPECT_EQ(wait({.fd = p.fd[0], .events = POLLIN, .hear_redraw = false}), WaitEnd::ready);
      late.join();
      char b;
      ASSERT_EQ(::read(p.fd[0], &b, 1), 1);
      take_redraw();
    }
  }
  test::reset_watcher();
  // A time alone ends as timed out.
  EXPECT_EQ(wait({.timeout_ms = 20}), WaitEnd::timed_out);
}

}  // namespace
}  // namespace splarn::host
