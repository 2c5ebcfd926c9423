// Fuzzes the full names of disk files: arbitrary bytes as a typed name on a
// temporary drive.  Either the name is refused with "Bad file name" or
// "Device unavailable" (the latter exactly when a relative name meets a
// drive without a current directory), or the full name keeps its form:
// drive and colon, an absolute path, no lower-case letter, no forbidden
// byte, at most 129 bytes, every component in 8.3 form, no "." or ".."
// left, no wildcard in the last component, the typed spelling beside it
// byte for byte, and normalising the full name again gives it back.  A
// relative name and the same name spelled from its drive's root give the
// same full name or the same refusal (the duplicate check relies on it).
//
// Input: byte 0 picks the current drive and the current directories; the
// rest is the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "files/channel.hpp"
#include "host/host_state.hpp"
#include "files/temp_drive.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace splarn;

namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool forbidden(unsigned char b) { return b < 0x20 || (b != 0 && std::strchr("\"+,:;<=>[]|", b)); }

// Current directories of drive C, from the root to one near the length
// limit (1 + 13 * 9 = 118 bytes).
const char* const directories[] = {
    "\\",
    "\\SPLARN",
    "\\SPLARN\\SUB",
    "\\ABCDEFGH.IJK\\X.Y",
    ("\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH"
     "\\IIIIIIII\\JJJJJJJJ\\KKKKKKKK\\LLLLLLLL\\MMMMMMMM"),
};

// One component between separators: empty (two separators in a row), or a
// base of one to eight bytes with at most one period and an extension of at
// most three; never "." or "..".
void check_component(const std::string& c, bool last) {
  if (c.empty()) return;
  const std::size_t dot = c.find('.');
  const std::string base = c.substr(0, dot);
  FUZZ_CHECK(!base.empty() && base.size() <= 8);
  if (dot != std::string::npos) {
    const std::string ext = c.substr(dot + 1);
    FUZZ_CHECK(ext.find('.') == std::string::npos && ext.size() <= 3);
  }
  if (last) FUZZ_CHECK(c.find_first_of("*?") == std::string::npos);
}

void check_full_name(const NormalizedName& n, char drive) {
  const std::string& f = n.full;
  FUZZ_CHECK(f.size() >= 3 && f.size() <= 129);
  FUZZ_CHECK(f[0] == upper(drive) && f[1] == ':' && separator(f[2]));
  std::size_t start = 3;
  for (std::size_t i = 2; i < f.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(f[i]);
    FUZZ_CHECK(!(b >= 'a' && b <= 'z') && !forbidden(b));
    if (i > 2 && separator(f[i])) {
      check_component(f.substr(start, i - start), false);
      start = i + 1;
    }
  }
  check_component(f.substr(start), true);
  // The typed spelling: the same name in the letter case as typed.
  FUZZ_CHECK(n.typed.size() == f.size());
  for (std::size_t i = 0; i < f.size(); ++i) FUZZ_CHECK(upper(n.typed[i]) == f[i]);
}

test::TempDrive* drive_model = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  drive_model = new test::TempDrive;
  std::atexit([] { delete drive_model; });  // removes the drive's directory
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);

  // C: mapped, in one of the directories; D: mapped, at its root; E and
  // every other letter: unmapped.
  host::Drives& d = host::state.drives;
  d.roots['D'] = drive_model->root;
  d.current_dir['D'] = "\\";
  drive_model->cd(directories[pick % std::size(directories)]);
  d.current_drive = (pick & 0x80) ? 'D' : ((pick & 0x40) ? 'E' : 'C');

  char drive = d.current_drive;
  std::size_t rest = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper(name[0]);
    rest = 2;
  }
  const bool relative = rest == name.size() || !separator(name[rest]);
  const bool no_directory = !host::current_directory(drive).has_value();

  // A relative name and the same name spelled from the root of its drive
  // name one file: the same full name, or the same refusal.
  std::optional<std::string> spelled_out;
  if (relative && !no_directory) {
    std::string dir = "\\" + *host::current_directory(drive);
    if (dir.back() != '\\') dir += '\\';
    spelled_out = std::string(1, drive) + ":" + dir + name.substr(rest);
  }
  auto full_or_error = [](const std::string& s) -> std::string {
    try {
      return normalize_file_name(s);
    } catch (const RunTimeError& e) {
      return "error " + std::to_string(e.code);
    }
  };

  NormalizedName n;
  try {
    n = normalize_name(name);
  } catch (const RunTimeError& e) {
    if (relative && no_directory) {
      FUZZ_CHECK(e.code == err::device_unavailable);
    } else {
      FUZZ_CHECK(e.code == err::bad_file_name);
    }
    if (spelled_out) FUZZ_CHECK(full_or_error(*spelled_out) == "error 64");
    return 0;
  }
  if (spelled_out) FUZZ_CHECK(full_or_error(*spelled_out) == n.full);
  FUZZ_CHECK(!(relative && no_directory));
  check_full_name(n, drive);
  // The full name is already in form: normalising it changes nothing.
  NormalizedName again;
  try {
    again = normalize_name(n.full);
  } catch (const RunTimeError&) {
    FUZZ_CHECK(false);
  }
  FUZZ_CHECK(again.full == n.full && again.typed == n.full);
  FUZZ_CHECK(normalize_file_name(name) == n.full);
  return 0;
}
