// A write beyond the process's file-size limit (RLIMIT_FSIZE) while the
// run's signals are set up: the write fails with the disk-full outcome and
// the process lives on to report it, instead of being killed by SIGXFSZ.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host/dos_file.hpp"
#include "host/signals.hpp"

namespace splarn::host {
namespace {

TEST(FileSizeLimit, WriteBeyondTheLimitIsDiskFullNotASignal) {
  std::string path = (std::filesystem::temp_directory_path() / ("splarn-fsize-" + std::to_string(getpid()))).string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child starts from the default disposition, as a program does.
    signal(SIGXFSZ, SIG_DFL);
    install_signals();
    rlimit lim{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(10);
    DosError e = DosError::none;
    int fd = file_create(path, e);
    if (fd < 0) _exit(11);
    char block[512] = {};
    if (file_write(fd, block, 512, e) != 512) _exit(12);
    if (file_write(fd, block, 512, e) != 512) _exit(13);
    // The limit is reached: nothing more can be written.
    if (file_write(fd, block, 512, e) != -1) _exit(14);
    if (e != DosError::disk_full) _exit(15);
    // A write that only partly fits is a short write.
    if (lseek(fd, 768, SEEK_SET) != 768) _exit(16);
    if (file_write(fd, block, 512, e) != 256) _exit(17);
    file_close(fd);
    remove_signals();
    struct sigaction sa{};
    sigaction(SIGXFSZ, nullptr, &sa);
    // Still ignored: what is written after the handlers are gone (the
    // diagnostic) fails quietly too.
    _exit(sa.sa_handler == SIG_IGN ? 0 : 18);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace splarn::host
