// Runs the real program with each of its standard descriptors chosen: a
// file beside the drive, a pseudo-terminal that the test reads and types
// into, or closed.  The test can signal the run, wait for text it wrote,
// and afterwards ask whether the terminal settings are as they were before
// the run.
//
// The pseudo-terminal is the run's controlling terminal (a session of its
// own), 80 by 25, in the settings a shell leaves for a program (line
// editing, echo, signal keys).  A thread reads everything the program
// draws; the test keeps the terminal's other side open, so the settings can
// be read after the run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/run_binary.hpp"

namespace splarn::test {

// stuck_pipe: a pipe whose other end the test holds and never reads.
enum class Std { file, terminal, closed, stuck_pipe };

struct ChildSetup {
  Std in = Std::file, out = Std::file, err = Std::file;
  std::string input;                   // standard input's file
  std::vector<std::string> args;       // after the program's name
  std::vector<std::string> env;        // NAME=value added to the run's environment
  std::string program = SPLARN_BINARY;
};

// How a run ended: its exit status, or the signal that killed it, or
// neither (it had to be killed after the time limit).
struct Ending {
  int status = -1;
  int signal = 0;
  bool timed_out = false;
};

class ChildRun {
 public:
  ChildRun(const ProgramDrive& drive, const ChildSetup& s) {
    static int runs = 0;
    work_ = drive.root() / (".child" + std::to_string(++runs));
    fs::create_directory(work_);
    write_bytes(work_ / "stdin", s.input);
    const bool terminal = s.in == Std::terminal || s.out == Std::terminal || s.err == Std::terminal;
    std::string slave_name;
    if (terminal) {
      master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      grantpt(master_);
      unlockpt(master_);
      slave_name = ptsname(master_);
      slave_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      winsize ws{};
      ws.ws_row = 25;
      ws.ws_col = 80;
      ioctl(master_, TIOCSWINSZ, &ws);
      tcgetattr(slave_, &found_);
      reader_ = std::thread([this] { read_terminal(); });
    }

    std::vector<std::string> argv_s = {s.program};
    argv_s.insert(argv_s.end(), s.args.begin(), s.args.end());
    std::vector<std::string> env_s = {"SPLARN_DRIVE_C=" + drive.root().string(), "SPLARN_CURRENT_DRIVE=C",
                                      "PATH=/usr/bin:/bin", "HOME=" + drive.root().string(),
                                      "TERM=xterm-256color", "LANG=C.UTF-8"};
    // A setting of the test's replaces the default of that name.
    for (const std::string& e : s.env) {
      const std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(env_s, [&](const std::string& d) { return d.compare(0, key.size(), key) == 0; });
      env_s.push_back(e);
    }
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string in = (work_ / "stdin").string(), out = (work_ / "stdout").string(),
                      err = (work_ / "stderr").string();
    const Std kinds[3] = {s.in, s.out, s.err};
    int pipe_ends[3] = {-1, -1, -1};  // the program's end of each stuck pipe
    for (int i = 0; i < 3; ++i) {
      if (kinds[i] != Std::stuck_pipe) continue;
      int p[2];
      if (pipe2(p, O_CLOEXEC) != 0) continue;
      pipe_ends[i] = i == 0 ? p[0] : p[1];
      held_pipes_.push_back(i == 0 ? p[1] : p[0]);
    }
    const char* files[3] = {in.c_str(), out.c_str(), err.c_str()};

    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int tty = -1;
      if (terminal) {
        tty = ::open(slave_name.c_str(), O_RDWR);  // the controlling terminal
        ioctl(tty, TIOCSCTTY, 0);
      }
      int fds[3];
      for (int i = 0; i < 3; ++i) {
        fds[i] = -1;
        if (kinds[i] == Std::terminal) fds[i] = dup(tty);
        else if (kinds[i] == Std::stuck_pipe) fds[i] = fcntl(pipe_ends[i], F_DUPFD, 10);
        else if (kinds[i] == Std::file)
          fds[i] = ::open(files[i], i == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fds[i] >= 0 && fds[i] < 3) {  // out of the way of the dup2 below
          int moved = fcntl(fds[i], F_DUPFD, 10);
          ::close(fds[i]);
          fds[i] = moved;
        }
      }
      for (int i = 0; i < 3; ++i) {
        if (fds[i] >= 0) dup2(fds[i], i);
        else ::close(i);
      }
      close_range(3, ~0U, 0);
      ::signal(SIGPIPE, SIG_DFL);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    for (int fd : pipe_ends)
      if (fd >= 0) ::close(fd);
  }

  ~ChildRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
    }
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    for (int fd : held_pipes_) ::close(fd);
  }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  void type(const std::string& bytes) const {
    if (master_ >= 0) (void)!::write(master_, bytes.data(), bytes.size());
  }

  // Everything drawn on the terminal so far.
  std::string screen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_;
  }
  // The same as text: every escape sequence (a cursor move stands for
  // the blanks it skips) and every run of blanks become one blank.
  std::string screen_text() const {
    const std::string s = screen();
    std::string t;
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c == '\x1b') {
        std::size_t j = i + 1;
        if (j < s.size() && s[j] == '[') {
          ++j;
          while (j < s.size() && (std::uint8_t(s[j]) < 0x40 || std::uint8_t(s[j]) > 0x7E)) ++j;
        }
        i = j;
        c = ' ';
      }
      if (c == ' ' && !t.empty() && t.back() == ' ') continue;
      t.push_back(c);
    }
    return t;
  }
  std::string output() const { return read_bytes(work_ / "stdout"); }
  std::string errors() const { return read_bytes(work_ / "stderr"); }

  // Polls `ready` every few milliseconds for at most `limit`.
  bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (ready()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  // `text` on the terminal, or in standard output's file.
  bool wait_text(const std::string& text, std::chrono::milliseconds limit) const {
    return wait_until([&] { return screen_text().find(text) != std::string::npos ||
                                   output().find(text) != std::string::npos; },
                      limit);
  }

  Ending wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    if (pid_ < 0) return ending_;
    const bool ended = wait_until([&] { return has_ended(); }, limit);
    if (!ended) {
      int st = 0;
      kill(pid_, SIGKILL);
      waitpid(pid_, &st, 0);
      pid_ = -1;
      ending_ = Ending{};
      ending_.timed_out = true;
    }
    // What the program drew last is read before anyone looks at it: the
    // terminal holds no byte the reader has not taken in (a fixed sleep
    // lost the restore's last bytes on a loaded machine).
    wait_until([&] { return drained(); }, std::chrono::seconds(2));
    return ending_;
  }

  // Without waiting: whether the run has ended (then wait() tells how, at
  // once, and ended_at() when it was seen to end).
  bool has_ended() {
    if (pid_ < 0) return true;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
    ended_at_ = std::chrono::steady_clock::now();
    if (WIFEXITED(st)) ending_.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st)) ending_.signal = WTERMSIG(st);
    pid_ = -1;
    return true;
  }
  std::chrono::steady_clock::time_point ended_at() const { return ended_at_; }

  // Bytes waiting in the first stuck pipe (what the program wrote to it).
  std::size_t stuck_bytes() const {
    int n = 0;
    if (held_pipes_.empty() || ioctl(held_pipes_.front(), FIONREAD, &n) != 0) return 0;
    return std::size_t(n);
  }

  // The test's end of the first stuck pipe, to read it after all (-1 when
  // there is none).
  int stuck_pipe() const { return held_pipes_.empty() ? -1 : held_pipes_.front(); }

  // The terminal is in the program's raw mode (no line editing).
  bool raw_mode() const {
    termios t{};
    return slave_ >= 0 && tcgetattr(slave_, &t) == 0 && (t.c_lflag & ICANON) == 0;
  }

  // After the run: the terminal's line discipline is as found, and the
  // cursor that the program hid is shown again and the colours reset.
  ::testing::AssertionResult terminal_as_found() const {
    termios now{};
    if (slave_ < 0 || tcgetattr(slave_, &now) != 0) return ::testing::AssertionFailure() << "no terminal";
    if (now.c_lflag != found_.c_lflag || now.c_iflag != found_.c_iflag || now.c_oflag != found_.c_oflag ||
        now.c_cc[VMIN] != found_.c_cc[VMIN] || now.c_cc[VTIME] != found_.c_cc[VTIME])
      return ::testing::AssertionFailure() << "line discipline changed: lflag " << std::hex << found_.c_lflag
                                           << " -> " << now.c_lflag;
    const std::string s = screen();
    const std::size_t hidden = s.rfind("\x1b[?25l");
    if (hidden != std::string::npos && s.find("\x1b[0m\x1b[?25h", hidden) == std::string::npos)
      return ::testing::AssertionFailure() << "the cursor was left hidden";
    return ::testing::AssertionSuccess();
  }

 private:
  // Nothing waits in the terminal for the reader, and the reader holds
  // nothing it has not appended.
  bool drained() const {
    if (master_ < 0) return true;
    int n = 0;
    if (ioctl(master_, FIONREAD, &n) != 0) n = 0;
    return n == 0 && !reading_;
  }

  void read_terminal() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      reading_ = true;
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {
        reading_ = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        drawn_.append(buf, std::size_t(n));
      }
      reading_ = false;
    }
  }

  fs::path work_;
  pid_t pid_ = -1;
  Ending ending_;
  std::chrono::steady_clock::time_point ended_at_{};
  int master_ = -1, slave_ = -1;
  termios found_{};
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reading_{false};
  std::vector<int> held_pipes_;
  mutable std::mutex mutex_;
  std::string drawn_;
};

}  // namespace splarn::test
