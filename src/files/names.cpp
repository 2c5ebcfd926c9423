// File names: the full name of a disk file, built byte by byte from what was
// typed, and the operating system's own device names.
//
// The full name is "D:" followed by an absolute path whose separators are
// kept as typed (backslash or slash), letters a..z upper-cased, every
// component in 8.3 form.  It is at most 129 bytes long.
#include <algorithm>

#include "files/channel.hpp"
#include "host/ascii.hpp"
#include "host/host_names.hpp"
#include "host/host_state.hpp"

namespace splarn {

namespace {

constexpr std::size_t full_name_limit = 129;

bool is_separator(char c) { return c == '\\' || c == '/'; }

using ascii::upper;

[[noreturn]] void bad_name() { raise_error(err::bad_file_name); }

// Builds the two spellings side by side: `full` upper-cased, `typed` in the
// letter case as given.  Every change is made to both, so they always have
// the same length and the same separators.
class NameBuilder {
 public:
  NameBuilder(char drive) {
    full_ = {drive, ':'};
    typed_ = full_;
  }

  // Appends bytes of the inserted current directory (already in form).
  void insert(const std::string& dir) {
    for (char c : dir) {
      if (is_separator(c)) separator(c);
      else push(c, c);
    }
  }

  // A separator ends the component in progress; after a "." or ".."
  // component (gone now) the separator before it stands for this one.
  void separator(char c) {
    if (!end_component()) push(c, c);
  }

  void byte(char c) {
    if (host::is_refused_name_byte(static_cast<std::uint8_t>(c))) bad_name();
    const char u = upper(c);
    if (c == '*' || c == '?') wildcard_ = true;
    if (c == '.') {
      if (len_ == 0 || dots_only_) {
        // "." or ".." so far; a third period is too many.
        dots_only_ = true;
        if (++dots_ > 2) bad_name();
        push(c, c);
        ++len_;
        return;
      }
      if (has_period_) bad_name();
      has_period_ = true;
      push(c, c);
      ++len_;
      return;
    }
    if (dots_only_) bad_name();  // ".x", "..x"
    if (has_period_) {
      if (ext_ == 3) return;  // extension characters beyond three are dropped
      ++ext_;
    } else if (base_ == 8) {
      // A ninth character starts the extension.
      push('.', '.');
      has_period_ = true;
      ext_ = 1;
      push(u, c);
      ++len_;
      return;
    } else {
      ++base_;
    }
    push(u, c);
    ++len_;
  }

  NormalizedName finish() {
    const bool wildcard = wildcard_;
    end_component();
    if (wildcard) bad_name();
    return {full_, typed_};
  }

 private:
  void push(char u, char c) {
    full_.push_back(u);
    typed_.push_back(c);
    if (full_.size() > full_name_limit) bad_name();
  }

  // Ends the component in progress: "." goes away, ".." takes the one
  // before with it.  True when the component was taken out.
  bool end_component() {
    const bool dropped = dots_only_;
    if (dots_only_) {
      full_.resize(full_.size() - std::size_t(dots_));
      if (dots_ == 2) {
        std::size_t sep = full_.size() - 1;  // the separator before ".."
        if (sep <= 2) bad_name();            // two periods at the root
        std::size_t start = sep;
        while (start > 2 && !is_separator(full_[start - 1])) --start;
        full_.resize(start);
      }
      typed_.resize(full_.size());
    }
    len_ = base_ = ext_ = dots_ = 0;
    has_period_ = dots_only_ = wildcard_ = false;
    return dropped;
  }

 private:
  ByteString full_, typed_;
  int len_ = 0, base_ = 0, ext_ = 0, dots_ = 0;
  bool has_period_ = false, dots_only_ = false, wildcard_ = false;
};

}  // namespace

NormalizedName normalize_name(const ByteString& name) {
  char drive = host::state.drives.current_drive;
  std::size_t pos = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper(name[0]);
    pos = 2;
  }
  NameBuilder b(drive);
  if (pos == name.size() || !is_separator(name[pos])) {
    auto dir = host::current_directory(drive);
    if (!dir) raise_error(err::device_unavailable);
    std::string ins = "\\" + *dir;
    if (ins.back() != '\\') ins += '\\';
    b.insert(ins);
  }
  for (; pos < name.size(); ++pos) {
    char c = name[pos];
    if (is_separator(c)) b.separator(c);
    else b.byte(c);
  }
  return b.finish();
}

ByteString normalize_file_name(const ByteString& name) { return normalize_name(name).full; }

OsDeviceName os_device_of(const ByteString& full_name) {
  std::size_t start = full_name.size();
  while (start > 0 && !is_separator(full_name[start - 1]) && full_name[start - 1] != ':') --start;
  std::string base = full_name.substr(start);
  base = base.substr(0, base.find('.'));
  struct Entry { const char* name; OsDeviceName device; };
  using enum OsDevice;
  static const Entry table[] = {
      {"CON", {con, 0}},  {"AUX", {com, 1}},  {"PRN", {lpt, 1}},  {"NUL", {nul, 0}},
      {"COM1", {com, 1}}, {"COM2", {com, 2}}, {"COM3", {com, 3}}, {"COM4", {com, 4}},
      {"LPT1", {lpt, 1}}, {"LPT2", {lpt, 2}}, {"LPT3", {lpt, 3}},
  };
  for (const Entry& e : table)
    if (base == e.name) return e.device;
  return {};
}

}  // namespace splarn
