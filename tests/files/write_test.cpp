// Writing lines: the bytes in the file, the 512-byte blocks, the truncation
// at the first flush, a full disk, writes to a character device.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "files/temp_drive.hpp"
#include "files/write.hpp"

namespace splarn {
namespace {

using test::error_of;
using test::TempDrive;

TEST(WriteLine, BytesInTheFile) {
  TempDrive d;
  open_channel("out", 3, OpenMode::output);
  const std::string long_text(300, 'x');
  write_line(3, "");
  write_line(3, std::string(80, '='));
  write_line(3, long_text);
  write_line(3, std::string("cr\rlf\nmark\x1a nul", 16));
  EXPECT_EQ(files.current_channel, nullptr);
  close_channels();
  EXPECT_EQ(d.read("out"), "\r\n" + std::string(80, '=') + "\r\n" + long_text + "\r\n" +
                               std::string("cr\rlf\nmark\x1a nul", 16) + "\r\n");
}

TEST(WriteLine, OldContentsStayUntilTheFirstFlushAndAreThenCut) {
  TempDrive d;
  d.write("out", std::string(2000, 'o'));
  open_channel("out", 3, OpenMode::output);
  write_line(3, "one");
  write_line(3, "two");
  EXPECT_EQ(d.read("out"), std::string(2000, 'o'));
  close_channels();
  EXPECT_EQ(d.read("out"), "one\r\ntwo\r\n");

  d.write("out", "old contents");
  open_channel("out", 3, OpenMode::output);
  close_channels();
  EXPECT_EQ(d.read("out"), "");
}

TEST(WriteLine, BlockReachesTheFileWhenByte513IsWritten) {
  TempDrive d;
  open_channel("out", 3, OpenMode::output);
  const std::string block(510, 'b');  // with CR LF: exactly 512 bytes
  write_line(3, block);
  EXPECT_EQ(d.read("out"), "");
  write_line(3, "");  // bytes 513 and 514
  EXPECT_EQ(d.read("out"), block + "\r\n");
  for (int i = 0; i < 3; ++i) write_line(3, block);
  EXPECT_EQ(d.read("out").size(), 4 * 512u);
  close_channels();
  EXPECT_EQ(d.read("out").size(), 4 * 512u + 2);
}

TEST(WriteLine, WritingErrors) {
  TempDrive d;
  d.write("in", "x");
  open_channel("in", 2, OpenMode::input);
  EXPECT_EQ(error_of([] { write_line(2, "x"); }), err::bad_file_mode);
  EXPECT_EQ(error_of([] { write_line(5, "x"); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([] { write_line(0, "x"); }), err::bad_file_name_or_number);
}

// Runs `body` in a child whose files may grow to `limit` bytes; the child's
// exit status is the test's verdict.
template <class F>
int with_file_size_limit(rlim_t limit, F body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(WriteLine, DiskFullKeepsEarlierBlocksAndFreesTheNumber) {
  TempDrive d;
  const std::string block(510, 'b');
  // A block that fits only in part, and one that does not fit at all.
  for (rlim_t limit : {rlim_t(1000), rlim_t(1024)}) {
    SCOPED_TRACE(limit);
    d.write("out", "");
    int verdict = with_file_size_limit(limit, [&] {
      open_channel("out", 3, OpenMode::output);
      write_line(3, block);
      write_line(3, block);
      if (error_of([&] {
            for (int i = 0; i < 4; ++i) write_line(3, block);
          }) != err::disk_full)
        return 1;
      if (find_channel(3) != nullptr) return 2;
      if (error_of([] { write_line(3, "x"); }) != err::bad_file_name_or_number) return 3;
      return 0;
    });
    EXPECT_EQ(verdict, 0);
    const std::string after = d.read("out");
    ASSERT_EQ(after.size(), limit);
    EXPECT_EQ(after.substr(0, 1024 > limit ? 512 : 1024),
              (block + "\r\n" + block + "\r\n").substr(0, 1024 > limit ? 512 : 1024));
  }
}

TEST(WriteLine, DiskFullAtCloseStillReleasesTheChannel) {
  TempDrive d;
  int verdict = with_file_size_limit(512, [&] {
    open_channel("out", 3, OpenMode::output);
    write_line(3, std::string(600, 'z'));  // the first block goes out here
    if (error_of([] { close_channels(); }) != err::disk_full) return 1;
    return files.channel_table.empty() ? 0 : 2;
  });
  EXPECT_EQ(verdict, 0);
  EXPECT_EQ(d.read("out"), std::string(512, 'z'));
}

// A character device named through an ordinary name: raw bytes, 1Ah left
// out, the line there at the end of the print step.
TEST(WriteLine, CharacterDeviceGetsEachStepAtOnceWithout1Ah) {
  TempDrive d;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::filesystem::create_symlink(::ptsname(master), d.path("tty"));
  open_channel("tty", 2, OpenMode::output);
  ASSERT_TRUE(find_channel(2)->char_device);
  write_line(2, std::string("a\x1a" "b\nc", 5));
  std::string got;
  char buf[64];
  pollfd p{master, POLLIN, 0};
  while (::poll(&p, 1, 200) > 0) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, std::size_t(n));
    if (got.size() >= 6) break;
  }
  // Raw mode: the LF inside the text is not turned into CR LF.
  EXPECT_EQ(got, "ab\nc\r\n");
  close_channels();
  ::close(master);
}

TEST(WriteLine, NulSwallowsLines) {
  TempDrive d;
  open_channel("NUL", 4, OpenMode::output);
  for (int i = 0; i < 1000; ++i) write_line(4, "swallowed");
  EXPECT_EQ(error_of([] { close_channels(); }), 0);
  EXPECT_FALSE(d.exists("NUL"));
}

}  // namespace
}  // namespace splarn
