// The one write-everything loop of the host layer: what it reports when a
// write comes up short or is refused, and the positioned form that leaves
// the file's position alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/io.hpp"

namespace splarn::host {
namespace {

TEST(WriteAll, AFullPipeStopsShortWithTheErrorOfTheStoppingWrite) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string bytes(std::size_t(capacity) + 100, 'p');
  std::size_t done = 1234;
  int error = -1;
  EXPECT_FALSE(write_all(fds[1], bytes.data(), bytes.size(), done, error));
  EXPECT_EQ(done, std::size_t(capacity));  // the partial write was carried on
  EXPECT_EQ(error, EAGAIN);
  EXPECT_EQ(errno, EAGAIN);  // still what the stopping write left
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(WriteAll, ARefusedFirstWriteWritesNothing) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::size_t done = 99;
  int error = 0;
  EXPECT_FALSE(write_all(fds[0], "x", 1, done, error));  // the read end
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(error, EBADF);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_FALSE(write_all(fds[1], "x", 1));
}

TEST(WriteAll, APositionedWriteLeavesThePositionWhereItWas) {
  char path[] = "/tmp/splarn_write_all_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  ASSERT_TRUE(write_all(fd, "0123456789", 10));
  std::size_t done = 0;
  int error = -1;
  EXPECT_TRUE(write_all(fd, "abc", 3, done, error, 4));
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 10);
  char back[11] = {};
  ASSERT_EQ(::pread(fd, back, 10, 0), 10);
  EXPECT_STREQ(back, "0123abc789");
  ::close(fd);
}

}  // namespace
}  // namespace splarn::host
