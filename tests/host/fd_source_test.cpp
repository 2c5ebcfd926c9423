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

TEST(FdSource, AnEmptyPipeWaitsUntilARequestComes) {
  Pipe p;
  FdSource in(p.fd[0]);
  // A byte that comes once the read waits is still read.
  test::reset_watcher();
  const pid_t reader = pid_t(::syscall(SYS_gettid));
  std::thread late([&] {
    EXPECT_TRUE(waits_in_poll(reader));
    ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  });
  EXPECT_EQ(in.read_byte(), 'x');
  late.join();
  // Nothing more comes; a request arrives from another thread (the keyboard
  // reader, a signal handler): the read gives up instead of waiting on.
  struct Case { const char* what; std::atomic<bool> WatcherFlags::*flag; };
  for (Case c : {Case{"break", &WatcherFlags::break_request}, Case{"pause", &WatcherFlags::pause_request},
                 Case{"printer echo", &WatcherFlags::echo_request},
                 Case{"end of the run", &WatcherFlags::terminate_request}}) {
    SCOPED_TRACE(c.what);
    test::reset_watcher();
    std::thread request([&] {
      EXPECT_TRUE(waits_in_poll(reader));
      (watcher.*c.flag).store(true);
      watcher.request_waiting.store(true);
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(in.read_byte(), ByteSource::interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    request.join();
  }
  test::reset_watcher();
}

std::atomic<int> drawings{0};
std::thread::id drawn_on;
void count_drawing() {
  ++drawings;
  drawn_on = std::this_thread::get_id();
}

TEST(FdSource, AResizeWhileThePipeBringsNothingIsDrawnByTheWaitingRead) {
  // The redraw request of a resize or a resume is drawn by the waiting read
  // itself, on its own thread, and the read goes on waiting for its byte:
  // redirected input, and the host's waits on pipes and devices.
  struct Case {
    const char* name;
    int (*read)(int fd);
  };
  const Case cases[] = {
      {"redirected input", [](int fd) { return FdSource(fd).read_byte(); }},
      {"a wait for a pipe",
       [](int fd) {
         char b = 0;
         return wait_ready(fd, POLLIN) && ::read(fd, &b, 1) == 1 ? int(b) : -1;
       }},
  };
  for (const auto& c : cases) {
    Pipe p;
    drawings = 0;
    set_redraw_handler(count_drawing);
    std::thread host([&] {
      request_redraw();
      // At most 2 s: a read that never draws fails below instead of hanging.
      for (int i = 0; i < 400 && drawings.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(::write(p.fd[1], "z", 1), 1);
    });
    EXPECT_EQ(c.read(p.fd[0]), 'z') << c.name;
    host.join();
    set_redraw_handler(nullptr);
    EXPECT_EQ(drawings.load(), 1) << c.name;
    EXPECT_EQ(drawn_on, std::this_thread::get_id()) << c.name;
    EXPECT_FALSE(redraw_pending()) << c.name;
  }
}

}  // namespace
}  // namespace splarn::host
