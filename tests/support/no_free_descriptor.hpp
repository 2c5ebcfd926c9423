// Runs a check in a process that has no file descriptor left to open, as a
// run under a very low open-file limit is.
//
//   int verdict = test::without_free_descriptor([&] { return open_fails() ? 0 : 1; });
//   EXPECT_EQ(verdict, 0);
//   test::with_free_descriptors(1, [&] { ... });   // one open succeeds
//
// The body runs in a forked child that keeps only standard input, output
// and error and whose open-file limit is 3 plus the descriptors left free,
// so once those are taken every open, directory listings included, fails
// with EMFILE.  The child's exit status is the
// body's result; it leaves with _exit, so no destructor of the parent's
// objects runs twice.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace splarn::test {

// Result the child gives when it could not lower its limit.
constexpr int could_not_lower_limit = 122;
constexpr int limited_child_died = 123;

template <class F>
int with_free_descriptors(int free, F body) {
  const pid_t pid = ::fork();
  if (pid < 0) return limited_child_died;
  if (pid == 0) {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(could_not_lower_limit);
    lim.rlim_cur = rlim_t(3 + free);
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(could_not_lower_limit);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return limited_child_died;
  return WIFEXITED(status) ? WEXITSTATUS(status) : limited_child_died;
}

template <class F>
int without_free_descriptor(F body) {
  return with_free_descriptors(0, body);
}

}  // namespace splarn::test
