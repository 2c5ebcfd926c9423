// Runs a check as an ordinary user, so that file permissions bind it even
// when the tests themselves run as the superuser (as they do in CI).
//
//   int verdict = test::as_ordinary_user([&] { return open_fails() ? 0 : 1; });
//   EXPECT_EQ(verdict, 0);
//
// The body runs in a forked child.  When the tests run as root, the child
// first drops to user and group 65534 (nobody); otherwise it keeps the
// user it has.  The child's exit status is the body's result; it leaves with
// _exit, so no destructor of the parent's objects (a temporary drive being
// removed, say) runs twice.  Paths the body reaches must be searchable by
// that user: a directory made by mkdtemp is 0700 and needs opening up first
// (open_up).
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace splarn::test {

constexpr uid_t ordinary_user = 65534;
constexpr gid_t ordinary_group = 65534;

// Results the child gives when it could not become the ordinary user.
constexpr int could_not_drop_privileges = 120;
constexpr int child_died = 121;

template <class F>
int as_ordinary_user(F body) {
  const pid_t pid = ::fork();
  if (pid < 0) return child_died;
  if (pid == 0) {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(ordinary_group) != 0 || ::setuid(ordinary_user) != 0)
        ::_exit(could_not_drop_privileges);
      if (::geteuid() == 0) ::_exit(could_not_drop_privileges);
    }
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return child_died;
  return WIFEXITED(status) ? WEXITSTATUS(status) : child_died;
}

// Lets every user search and read `dir` (not its contents).
inline void open_up(const std::string& dir) { ::chmod(dir.c_str(), 0755); }

}  // namespace splarn::test
