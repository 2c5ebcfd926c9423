// The buffered sink of redirected standard output: nothing reaches the
// descriptor until the buffer fills, time passes or flush() is called, and
// then everything does, in order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "host/io.hpp"

namespace splarn::host {
namespace {

std::uint64_t fake_now = 0;
std::uint64_t fake_clock() { return fake_now; }

// Everything the pipe holds now, without waiting.
std::string drain(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, std::size_t(n));
  }
}

class BufferedSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(fds_, O_NONBLOCK), 0);
    ::fcntl(fds_[1], F_SETFL, 0);  // the writer blocks as standard output would
    ::fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
    fake_now = 1000;
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(BufferedSinkTest, HoldsBytesUntilFlushThenHandsThemOnInOrder) {
  BufferedFdSink sink(fds_[1], fake_clock);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string piece = " " + std::to_string(i) + " \r\n";
    sink.write(piece);
    expected += piece;
  }
  EXPECT_EQ(drain(fds_[0]), "");
  sink.flush();
  EXPECT_EQ(drain(fds_[0]), expected);
  sink.flush();
  EXPECT_EQ(drain(fds_[0]), "");
}

TEST_F(BufferedSinkTest, AFullBufferAndALargeWriteGoOutAtOnce) {
  BufferedFdSink sink(fds_[1], fake_clock);
  const std::string small(100, 's');
  sink.write(small);
  const std::string big(BufferedFdSink::capacity, 'b');
  sink.write(big);  // does not fit: what was held goes first, then the write itself
  EXPECT_EQ(drain(fds_[0]), small + big);
  const std::string chunk(BufferedFdSink::capacity / 4 + 1, 'c');
  for (int i = 0; i < 4; ++i) sink.write(chunk);
  EXPECT_EQ(drain(fds_[0]), chunk + chunk + chunk);
  sink.flush();
  EXPECT_EQ(drain(fds_[0]), chunk);
}

TEST_F(BufferedSinkTest, WritesGoOnOnceTheIntervalHasPassed) {
  BufferedFdSink sink(fds_[1], fake_clock);
  for (int i = 0; i < 100; ++i) sink.write("x");
  EXPECT_EQ(drain(fds_[0]), "");
  fake_now += BufferedFdSink::min_interval_ms;
  std::string got;
  for (int i = 0; i < 32 && got.empty(); ++i) {
    sink.write("y");
    got = drain(fds_[0]);
  }
  EXPECT_EQ(got.substr(0, 100), std::string(100, 'x'));
  EXPECT_EQ(sink.pending(), 0u);
}

// A pipe that takes nothing more: the sink never blocks in the write, it
// holds the rest (more than its buffer, too) and says so; once the reader
// drains the pipe, flushes hand everything on in order; a dropped hold
// loses only what was held.
TEST_F(BufferedSinkTest, AFullPipeHoldsTheRestUntilItDrains) {
  ::fcntl(fds_[1], F_SETPIPE_SZ, 4096);
  const int room = ::fcntl(fds_[1], F_GETPIPE_SZ);
  BufferedFdSink sink(fds_[1], fake_clock);
  std::string expected;
  for (int i = 0; expected.size() < std::size_t(room) + 3 * BufferedFdSink::capacity; ++i) {
    const std::string piece = "line " + std::to_string(i) + "\r\n";
    sink.write(piece);
    expected += piece;
  }
  sink.flush();
  EXPECT_TRUE(sink.held());
  EXPECT_GT(sink.pending(), BufferedFdSink::capacity);
  std::string got;
  for (int i = 0; i < 10000 && (sink.held() || got.size() < expected.size()); ++i) {
    got += drain(fds_[0]);
    sink.flush();
  }
  got += drain(fds_[0]);
  EXPECT_FALSE(sink.held());
  EXPECT_EQ(got, expected);

  for (std::size_t n = 0; n < std::size_t(room) + 100; n += 10) sink.write("0123456789");
  sink.flush();
  ASSERT_TRUE(sink.held());
  sink.drop_held();
  EXPECT_FALSE(sink.held());
  EXPECT_EQ(sink.pending(), 0u);
  const std::size_t out = drain(fds_[0]).size();
  sink.write("after");
  sink.flush();
  EXPECT_EQ(drain(fds_[0]), "after");
  EXPECT_LE(out, std::size_t(room) + 100);
}

}  // namespace
}  // namespace splarn::host
