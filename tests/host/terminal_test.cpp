// The terminal on a pseudo-terminal, in a child process: raw mode, the
// restore at every end (normal, from a signal handler, around a stop), the
// size check, and the signals.
#include "host/terminal.hpp"
#include "host/wait.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/keyboard.hpp"
#include "host/redraw.hpp"
#include "host/signals.hpp"
#include "host/terminal_display.hpp"
#include "host/terminal_keyboard.hpp"
#include "host/host_state.hpp"
#include "support/twins.hpp"

namespace splarn::host {
namespace {

using Clock = std::chrono::steady_clock;

struct Pty {
  int master = -1;
  std::string slave_name;
  int slave = -1;  // held by the test so that the settings can be read after the child
  Pty(int columns, int rows) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave_name = ptsname(master);
    slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    resize(columns, rows);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = std::uint16_t(columns);
    ws.ws_row = std::uint16_t(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

// Runs `child` with the pty's slave as standard input and output and a pipe
// as standard error; `child`'s result is the exit status.
//
// The child gets a process group of its own, whose parent (this test) is in
// the same session.  The kernel discards SIGTSTP sent to a process of an
// orphaned group, and the test's own group is orphaned whenever the test
// runs under setsid or its launcher's parent has gone; a group of its own
// keeps the stop real however the test was started.
struct Child {
  pid_t pid = -1;
  int err_pipe = -1;
  Child(Pty& pty, const std::function<int()>& child) {
    int ep[2];
    if (pipe(ep) != 0) return;
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      int fd = open(pty.slave_name.c_str(), O_RDWR);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(ep[1], 2);
      close(ep[0]);
      test::reset_watcher();
      _exit(child());
    }
    if (pid > 0) setpgid(pid, pid);  // in both, so that neither side races the other
    close(ep[1]);
    err_pipe = ep[0];
  }
  ~Child() {
    if (err_pipe >= 0) close(err_pipe);
  }
};

// Reads the master until `until` returns true for the output so far, or the
// child has exited and nothing more comes, or `seconds` pass.
std::string read_output(Pty& pty, const std::function<bool(const std::string&)>& until, int seconds = 5) {
  std::string out;
  auto limit = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < limit && !until(out)) {
    pollfd p{pty.master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      ssize_t n = read(pty.master, buf, sizeof buf);
      if (n > 0) out.append(buf, std::size_t(n));
      else if (n < 0 && errno == EIO) break;
    }
  }
  return out;
}

int wait_exit(pid_t pid, int seconds = 10) {
  auto limit = Clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (Clock::now() < limit) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(5000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

bool raw(const termios& t) { return !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_iflag & (IXON | ICRNL)); }
bool same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

std::string read_all(int fd) {
  std::string s;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, std::size_t(n));
  return s;
}

// A child on a pseudo-terminal of its own (`columns` by `rows`), with the
// terminal's settings from before it started, to see them put back.
struct OnPty {
  Pty pty;
  termios before;
  Child child;
  OnPty(int columns, int rows, const std::function<int()>& body)
      : pty(columns, rows), before(pty.settings()), child(pty, body) {}
  bool restored() const { return same(pty.settings(), before); }
};

// Inside the child: the host started as the program starts it, the key
// terminal raw and the signal handlers in place, and with `keyboard` the
// keyboard thread reading it.  Leaving the scope stops the keyboard and
// puts the terminal back, as the program's end does.
class HostStart {
 public:
  enum Keys { no_keyboard, keyboard };
  explicit HostStart(Keys k = no_keyboard) {
    terminal.start();
    install_signals();
    if (k == keyboard) {
      keys_.emplace(terminal.key_fd());
      keys_->start();
    }
  }
  ~HostStart() {
    if (keys_) keys_->stop();
  }
  TerminalKeyboard& keys() { return *keys_; }
  Terminal terminal;

 private:
  std::optional<TerminalKeyboard> keys_;
};

TEST(Terminal, RawWhileRunningAndRestoredExactlyAtTheEnd) {
  Pty pty(100, 30);
  ASSERT_GE(pty.slave, 0);
  termios before = pty.settings();
  ASSERT_FALSE(raw(before));
  Child c(pty, [] {
    Terminal t;
    if (t.key_fd() != 0 || t.display_fd() != 1) return 2;
    t.start();
    termios now{};
    tcgetattr(0, &now);
    if (!raw(now)) return 3;
    TerminalKeyboard keys(t.key_fd());
    keys.start();
    if (!t.ensure_size(keys)) return 4;  // 100 by 30 is big enough
    keys.stop();
    note_cursor_shape_changed();
    t.restore();
    t.restore();
    return 0;
  });
  std::string out = read_output(pty, [](const std::string&) { return false; }, 2);
  EXPECT_EQ(wait_exit(c.pid), 0);
  EXPECT_TRUE(same(pty.settings(), before));
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  // Colours reset, cursor shown, its shape back to the default: at the very end.
  const std::string restore = "\x1b[0m\x1b[?25h\x1b[0 q";
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(out.substr(out.size() - restore.size()), restore);
}

TEST(Terminal, TooSmallAsksOnceThenWaitsForTheUser) {
  struct Case { const char* name; bool enlarge; int status; };
  for (Case k : {Case{"Ctrl+C gives up", false, 20}, Case{"enlarging goes on", true, 10}}) {
    OnPty run(60, 20, [] {
      HostStart host(HostStart::keyboard);
      bool ok = host.terminal.ensure_size(host.keys());
      // Keys typed while the size was waited for are not the program's.
      if (ok && host.keys().key_available()) return 30;
      return ok ? 10 : 20;
    });
    Pty& pty = run.pty;
    std::string out = read_output(pty, [](const std::string& s) { return s.find("Ctrl+C") != std::string::npos; });
    EXPECT_NE(out.find("\x1b[8;25;80t"), std::string::npos) << k.name;
    EXPECT_NE(out.find("this one has 60 by 20"), std::string::npos) << k.name;
    // Keys other than Ctrl+C change nothing (Ctrl+S, Ctrl+P included).
    ASSERT_EQ(write(pty.master, "ab\x13\x10", 4), 4);
    read_output(pty, [](const std::string&) { return false; }, 1);
    if (k.enlarge) {
      pty.resize(80, 25);
    } else {
      ASSERT_EQ(write(pty.master, "\x03", 1), 1);
    }
    read_output(pty, [](const std::string&) { return false; }, 1);
    EXPECT_EQ(wait_exit(run.child.pid), k.status) << k.name;
    EXPECT_TRUE(run.restored()) << k.name;
    std::string err = read_all(run.child.err_pipe);
    if (k.enlarge) {
      EXPECT_EQ(err, "") << k.name;
    } else {
      EXPECT_NE(err.find("smaller than the 80 by 25"), std::string::npos) << k.name;
    }
  }
}

// The lines of a CR LF text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + ' ') {
    if (c == ' ' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

TEST(Terminal, TheTooSmallMessageBreaksBetweenWordsAtEveryWidth) {
  const std::string unbroken_start = too_small_message(200, 50, SizeWait::at_start);
  const std::string unbroken_run = too_small_message(200, 50, SizeWait::during_run);
  ASSERT_EQ(lines_of(unbroken_start).size(), 2u);  // one line per sentence
  for (SizeWait when : {SizeWait::at_start, SizeWait::during_run}) {
    for (int width : {20, 21, 24, 25, 30, 33, 40, 47, 59, 60, 61, 79}) {
      const std::string text = too_small_message(width, 10, when);
      const std::string whole = when == SizeWait::at_start ? unbroken_start : unbroken_run;
      // The same words in the same order (none cut, none joined), apart
      // from the size that is shown.
      std::vector<std::string> want = words_of(whole), got = words_of(text);
      ASSERT_EQ(got.size(), want.size()) << width << ": " << text;
      for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] != "200" && want[i] != "50.") {
          EXPECT_EQ(got[i], want[i]) << width;
        }
      }
      const auto lines = lines_of(text);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_LT(int(line.size()), width) << width << ": [" << line << "]";
        EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << width << ": [" << line << "]";
        // Broken only where the next word would not have fitted.
        if (i + 1 < lines.size() && line.back() != '.') {
          const std::string next = words_of(lines[i + 1]).front();
          EXPECT_GE(int(line.size() + 1 + next.size()), width) << width << ": [" << line << "] " << next;
        }
      }
    }
  }
  // Narrower than a word: the word is cut, nothing is lost.
  EXPECT_EQ(wrap_words("abcdefgh ij", 4), "abc\r\ndef\r\ngh\r\nij");
}

TEST(Signals, InterruptResizeAndTerminateSetTheirFlags) {
  OnPty run(80, 25, [] {
    HostStart host;
    raise(SIGINT);
    if (!state.watcher.break_request || !state.watcher.request_waiting || state.watcher.pause_request) return 2;
    test::reset_watcher();
    state.watcher.paused = true;
    raise(SIGINT);  // while paused: resumes instead
    if (state.watcher.break_request || !state.watcher.pause_request) return 3;
    take_redraw();
    raise(SIGWINCH);
    if (!redraw_pending()) return 4;
    take_redraw();
    if (redraw_pending()) return 5;
    return 7;
  });
  read_output(run.pty, [](const std::string&) { return false; }, 1);
  EXPECT_EQ(wait_exit(run.child.pid), 7);
  EXPECT_TRUE(run.restored());
}

// Every signal whose default ends the process asks the flow to end, with
// its own number for the exit status; the terminal stays raw meanwhile
// (the flow's end puts it back).  A second one does not end the run from
// the handler: it only shortens the grace wait, whose end writes what the
// files hold, restores the terminal and exits with the first signal's
// status.
TEST(Signals, EverySignalThatWouldEndTheProcessAsksTheFlowToEnd) {
  const int ending[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR, SIGRTMIN + 3};
  for (int sig : ending) {
    OnPty run(80, 25, [sig] {
      HostStart host;
      raise(sig);
      if (!state.watcher.terminate_request || !state.watcher.request_waiting || state.watcher.terminate_signal != sig) return 5;
      termios now{};
      tcgetattr(0, &now);
      if (!raw(now)) return 6;
      return 7;
    });
    EXPECT_EQ(wait_exit(run.child.pid), 7) << strsignal(sig);
    EXPECT_TRUE(run.restored()) << strsignal(sig);
  }
}

TEST(Signals, ASecondSignalOnlyShortensTheGraceWait) {
  OnPty run(80, 25, [] {
    HostStart host;
    raise(SIGHUP);
    raise(SIGTERM);  // the window closing sends two
    if (state.watcher.terminate_signal != SIGHUP) return 3;
    for (int i = 0; i < 100; ++i) usleep(100000);  // a flow that never gets to its end
    return 9;
  });
  const auto t0 = Clock::now();
  read_output(run.pty, [](const std::string&) { return false; }, 1);
  EXPECT_EQ(wait_exit(run.child.pid), 128 + SIGHUP);
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(terminate_second_grace_seconds * 1000 - 500));
  EXPECT_LT(took, std::chrono::milliseconds(terminate_grace_seconds * 1000 - 500));
  EXPECT_TRUE(run.restored());
}

TEST(Signals, TerminateEndsTheRunAfterItsGraceTimeIfTheFlowDoesNot) {
  auto t0 = Clock::now();
  OnPty run(80, 25, [] {
    HostStart host;
    raise(SIGTERM);
    for (int i = 0; i < 100; ++i) usleep(100000);  // a flow that never ends
    return 9;
  });
  read_output(run.pty, [](const std::string&) { return false; }, 1);
  EXPECT_EQ(wait_exit(run.child.pid), 128 + SIGTERM);
  auto took = Clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(terminate_grace_seconds * 1000 - 200));
  EXPECT_LT(took, std::chrono::milliseconds(terminate_grace_seconds * 1000 + 3000));
  EXPECT_TRUE(run.restored());
}

// A fault takes its own course (the process dies of it, or the handler
// that was there before reports it), after the terminal is put back.
TEST(Signals, AFaultRestoresTheTerminalAndKeepsItsCourse) {
  for (int sig : {SIGABRT, SIGSEGV, SIGFPE}) {
    OnPty run(80, 25, [sig] {
      // No core file for the test's own fault.
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      HostStart host;
      raise(sig);
      return 9;
    });
    int status = 0;
    waitpid(run.child.pid, &status, 0);
    bool ended_by_it = WIFSIGNALED(status) && WTERMSIG(status) == sig;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The handler before the program's is the sanitizer's: it reports the
    // fault and exits (9 would be the child going on after the fault).
    if (sig != SIGABRT) ended_by_it = WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 9;
#endif
    EXPECT_TRUE(ended_by_it) << strsignal(sig) << " status " << status;
    EXPECT_TRUE(run.restored()) << strsignal(sig);
  }
}

// After the handlers are gone: no exit from the alarm, the default
// actions back, but a run that a signal is ending is not killed by the
// next one on its way out.
TEST(Signals, RemovedSignalsLeaveNoFallbackBehind) {
  Pty pty(80, 25);
  Child c(pty, [] {
    install_signals();
    raise(SIGTERM);
    remove_signals();  // the flow ended in time: no exit from the alarm
    sleep(terminate_grace_seconds + 1);
    raise(SIGHUP);  // late, after the handlers are gone
    struct sigaction sa{};
    sigaction(SIGINT, nullptr, &sa);
    return sa.sa_handler == SIG_DFL ? 42 : 43;
  });
  EXPECT_EQ(wait_exit(c.pid), 42);
  // Without a signal ending the run, one after the handlers takes its
  // default course.
  Child d(pty, [] {
    install_signals();
    remove_signals();
    raise(SIGHUP);
    return 42;
  });
  int status = 0;
  waitpid(d.pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
}

TEST(Signals, StopRestoresTheTerminalAndContinueReentersRawMode) {
  OnPty run(80, 25, [] {
    HostStart host;
    take_redraw();
    raise(SIGTSTP);  // stops here until SIGCONT
    termios now{};
    tcgetattr(0, &now);
    if (!raw(now)) return 2;
    if (!redraw_pending()) return 3;
    return 0;
  });
  const pid_t pid = run.child.pid;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(run.restored());  // cooked while stopped
  kill(pid, SIGCONT);
  read_output(run.pty, [](const std::string&) { return false; }, 1);
  EXPECT_EQ(wait_exit(pid), 0);
  EXPECT_TRUE(run.restored());
}

// The drawing a woken wait runs once it took the request, and the thread
// it ran on.
std::atomic<int> redraws{0};
std::atomic<bool> redraw_on_waiter{false};
pthread_t waiter;
void count_redraw() {
  ++redraws;
  redraw_on_waiter = pthread_equal(pthread_self(), waiter) != 0;
}

TEST(Signals, CtrlZSuspendsAndTheWaitRedrawsOnContinue) {
  // Ctrl+Z typed while the flow waits for a key: the terminal is cooked
  // while the process is stopped; after SIGCONT it is raw again, and the
  // wait itself draws the screen at once, with no key typed.
  OnPty run(80, 25, [] {
    HostStart host(HostStart::keyboard);
    TerminalKeyboard& keys = host.keys();
    waiter = pthread_self();
    write(1, "W", 1);  // waiting now
    // The host's wait ends on the redraw request; the flow's wait draws it.
    while (redraws.load() == 0)
      if (wait({.keys = &keys, .press_mark = keys.presses()}) == WaitEnd::redraw && take_redraw()) count_redraw();
    termios now{};
    tcgetattr(0, &now);
    int result = 0;
    if (!raw(now)) result = 2;
    else if (!redraw_on_waiter) result = 3;
    else if (keys.presses() != 0 || keys.key_available()) result = 4;  // Ctrl+Z is no key
    return result;
  });
  Pty& pty = run.pty;
  const pid_t pid = run.child.pid;
  read_output(pty, [](const std::string& s) { return s.find('W') != std::string::npos; });
  ASSERT_EQ(write(pty.master, "\x1a", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(run.restored());
  std::string out = read_output(pty, [](const std::string& s) { return s.find("\x1b[?25h") != std::string::npos; }, 2);
  EXPECT_NE(out.find("\x1b[0m\x1b[?25h"), std::string::npos);  // cursor shown, colours reset
  kill(pid, SIGCONT);
  read_output(pty, [](const std::string&) { return false; }, 1);
  EXPECT_EQ(wait_exit(pid), 0);
  EXPECT_TRUE(run.restored());
}

TEST(Signals, AResizeWakesAWaitWithoutLimitAndItRedraws) {
  OnPty run(80, 25, [] {
    HostStart host(HostStart::keyboard);
    TerminalKeyboard& keys = host.keys();
    waiter = pthread_self();
    write(1, "W", 1);
    // Ends on the resize alone; the flow's wait draws it.
    const bool on_redraw = wait({.keys = &keys, .press_mark = keys.presses()}) == WaitEnd::redraw;
    if (take_redraw()) count_redraw();
    int result = on_redraw && redraws.load() == 1 && redraw_on_waiter ? 0 : 2;
    return result;
  });
  read_output(run.pty, [](const std::string& s) { return s.find('W') != std::string::npos; });
  // The child has no controlling terminal here: the resize's SIGWINCH is
  // sent by hand.
  run.pty.resize(100, 30);
  kill(run.child.pid, SIGWINCH);
  EXPECT_EQ(wait_exit(run.child.pid, 5), 0);
}

}  // namespace
}  // namespace splarn::host
