// Runs the real program on a temporary drive C with standard input and
// output redirected to files: the names are typed from the input file, the
// screen text and any error report land in the output file, and no prompt
// waits for a key.  Several runs can be started at once and waited for
// together, since each waits out its two-second pauses.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace splarn::test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline const std::string crlf = "\r\n";

// The four lines that begin every part file and every rebuilt file.
inline std::string part_header() {
  const std::string sep(80, '=');
  return sep + crlf + "SPLARN 1.0 part file - the rebuild drops these first four lines" + crlf + sep + crlf + crlf;
}

// A temporary host directory that is the root of drive C, holding the
// program's directory C:\SPLARN unless told otherwise.
class ProgramDrive {
 public:
  explicit ProgramDrive(bool with_program_dir = true) {
    std::string tmpl = (fs::temp_directory_path() / "splarn-app-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    root_ = made;
    if (with_program_dir) fs::create_directory(root_ / "splarn");
  }
  ~ProgramDrive() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  ProgramDrive(const ProgramDrive&) = delete;
  ProgramDrive& operator=(const ProgramDrive&) = delete;

  const fs::path& root() const { return root_; }
  fs::path dir() const { return root_ / "splarn"; }
  fs::path file(const std::string& name) const { return dir() / name; }
  void put(const std::string& name, const std::string& bytes) const { write_bytes(file(name), bytes); }
  std::optional<std::string> get(const std::string& name) const {
    if (!fs::exists(file(name))) return std::nullopt;
    return read_bytes(file(name));
  }

 private:
  fs::path root_;
};

// One run of the program.
class ProgramRun {
 public:
  // Starts the program with `args` as its arguments and `input` as its
  // standard input.  A `wrapper` (an absolute path and its arguments, such as
  // a resource limit or another user) runs the program in its place; `env`
  // (NAME=value) is added to its environment.
  ProgramRun(const ProgramDrive& drive, const std::vector<std::string>& args, const std::string& input,
             const std::vector<std::string>& wrapper = {}, const std::vector<std::string>& env = {}) {
    // Each run keeps its own input and output files beside the drive.
    static std::atomic<int> runs_started{0};
    work_ = drive.root() / (".run" + std::to_string(++runs_started));
    fs::create_directory(work_);
    write_bytes(work_ / "stdin", input);
    std::vector<std::string> argv_s = wrapper;
    argv_s.push_back(SPLARN_BINARY);
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s = {"SPLARN_DRIVE_C=" + drive.root().string(), "SPLARN_CURRENT_DRIVE=C",
                                      "PATH=/usr/bin:/bin", "HOME=" + drive.root().string()};
    env_s.insert(env_s.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string in = (work_ / "stdin").string(), out = (work_ / "stdout").string(),
                err = (work_ / "stderr").string();
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: the program must not find the test's terminal.
    // The file-size signal at its default, as a shell leaves it, whatever
    // the test process does with it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    int rc = posix_spawn(&pid_, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) pid_ = -1;
  }

  // Waits for the end (at most `limit`); the exit status, or -1 when the
  // program did not start, ended by a signal or had to be stopped.
  int wait(std::chrono::seconds limit = std::chrono::seconds(300)) {
    if (pid_ < 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_status_;
  }

  ~ProgramRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The process id while the program runs (the wrapper's, which execs the
  // program), -1 before the start and after the end.
  pid_t pid() const { return pid_; }
  std::string output() const { return read_bytes(work_ / "stdout"); }
  std::string errors() const { return read_bytes(work_ / "stderr"); }

 private:
  fs::path work_;
  pid_t pid_ = -1;
  int exit_status_ = -1;
};

// The exit status of a run that a report ended: the number of the error the
// report names.
inline int error_number(const std::string& message) {
  static const std::pair<const char*, int> numbers[] = {
      {"Overflow", 6},          {"Out of string space", 14},      {"Out of paper", 27},
      {"Bad file name or number", 52}, {"File not found", 53},    {"Bad file mode", 54},
      {"File already open", 55}, {"Device I/O error", 57},        {"Disk full", 61},
      {"Input past end of file", 62}, {"Bad file name", 64},      {"Too many files", 67},
      {"Device unavailable", 68}, {"Path/File access error", 75}, {"Path not found", 76},
  };
  for (const auto& [text, number] : numbers)
    if (message == text) return number;
  ADD_FAILURE() << "no number known for \"" << message << "\"";
  return -1;
}

// `text` holds every one of `pieces`, in this order.
inline ::testing::AssertionResult contains_in_order(const std::string& text, const std::vector<std::string>& pieces) {
  std::size_t from = 0;
  for (const auto& p : pieces) {
    std::size_t at = text.find(p, from);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << "missing (after byte " << from << "): \"" << p << "\"";
    from = at + p.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace splarn::test
