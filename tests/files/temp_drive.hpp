// Shared fixture of the files floor tests (channels, names, reading,
// writing, devices).
//
// TempDrive: a fresh temporary host directory mapped as drive C, which is the
// current drive with its current directory at the root.  The drive model
// that was set before is saved and put back at destruction, every channel
// still open is closed (errors ignored) and the directory is removed, so each
// test starts from an empty channel table and an empty drive.
//
//   TempDrive d;
//   d.write("SPLARN/DOC.TXT", "one\r\ntwo\r\n");   // parents created
//   d.cd("\\SPLARN");                              // C:'s current directory
//   open_channel("doc.txt", 2, OpenMode::input);
//   EXPECT_EQ(error_of([] { select_output(2); }), err::bad_file_mode);
//   d.read("SPLARN/DOC.TXT")                       // host file's bytes
//
// Paths given to the helpers are host paths relative to the drive root,
// spelled exactly as they are on the host (case matters there).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "files/channel.hpp"
#include "host/drives.hpp"
#include "host/host_state.hpp"
#include "runtime/error.hpp"

namespace splarn::test {

// Runs `f`; the code of the RunTimeError it raised, or 0 when it raised none.
template <class F>
std::uint16_t error_of(F&& f) {
  try {
    f();
  } catch (const RunTimeError& e) {
    return e.code;
  }
  return 0;
}

// Closes every open channel, ignoring close errors, and starts the files
// floor afresh.
inline void reset_channels() {
  for (int tries = 0; tries < 300 && !files.channel_table.empty(); ++tries) {
    try {
      close_channels();
    } catch (const RunTimeError&) {
    }
  }
  reset_files();
}

class TempDrive {
 public:
  // The host floor starts from its reset (drives, line ends, the watcher,
  // the write-behind), with drive C the temporary directory.
  TempDrive() {
    reset_channels();
    host::reset_host_state();
    char tmpl[] = "/tmp/splarn-drive-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    root = made;
    host::state.drives = host::Drives{};
    host::state.drives.roots['C'] = root;
    host::state.drives.current_dir['C'] = "\\";
    host::state.drives.current_drive = 'C';
  }
  ~TempDrive() {
    reset_channels();
    host::reset_host_state();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  std::string path(const std::string& rel) const { return root + "/" + rel; }

  void mkdir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }

  // Writes a host file (parent directories created).
  void write(const std::string& rel, std::string_view bytes) const {
    std::filesystem::path p(path(rel));
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }

  // The bytes of a host file ("" when it is missing; see exists()).
  std::string read(const std::string& rel) const {
    std::ifstream f(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  bool exists(const std::string& rel) const {
    struct stat st;
    return ::lstat(path(rel).c_str(), &st) == 0;
  }

  // Sets the current directory of drive C as DOS keeps it: "\" or "\SPLARN".
  void cd(const std::string& dos_dir) const { host::state.drives.current_dir['C'] = dos_dir; }

  std::string root;
};

}  // namespace splarn::test
