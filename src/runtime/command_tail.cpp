// The command tail and the working directory.
//
// The raw tail is kept as the host gave it (the arguments joined by single
// blanks, cut at 127 bytes, ended by a carriage return as DOS stores it);
// command_tail() builds its normalised form afresh at every call.
#include "runtime/command_tail.hpp"

#include "host/ascii.hpp"
#include "host/drives.hpp"
#include "runtime/failure.hpp"
#include "runtime/process.hpp"

namespace splarn {

namespace {

constexpr std::size_t raw_tail_limit = 127;

}  // namespace

void set_raw_command_tail(std::string_view raw) {
  process.raw_tail.assign(raw.substr(0, raw_tail_limit));
  process.raw_tail += char(ascii::cr);
}

void set_raw_command_tail(int argc, char** argv) {
  ByteString joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
    if (joined.size() > raw_tail_limit) break;
  }
  set_raw_command_tail(joined);
}

ByteString command_tail() {
  std::size_t i = 0;
  while (i < process.raw_tail.size() && process.raw_tail[i] == ' ') ++i;
  ByteString result;
  for (; i < process.raw_tail.size(); ++i) {
    const char c = process.raw_tail[i];
    if (std::uint8_t(c) == ascii::cr || std::uint8_t(c) == ascii::nul) break;
    result += ascii::upper(c);
  }
  check_string_space(result.size());
  return result;
}

bool strings_equal(std::string_view a, std::string_view b) { return a == b; }

void change_directory(const ByteString& path) {
  const host::DosError outcome = host::change_directory(path);
  if (outcome != host::DosError::none) {
    // The diagnostic after the report says which host directory was meant.
    FailureNote note;
    note.step = FailureNote::Step::directory;
    note.typed = path;
    note_failure(note);
  }
  switch (outcome) {
    case host::DosError::none:
      return;
    case host::DosError::access_denied:
      raise_error(err::path_file_access_error);
    case host::DosError::io_error:
      // A device that failed during the call: the device-error rule.
      raise_error(err::device_io_error);
    case host::DosError::too_many_files:
      // The directory could not be searched for want of a free descriptor:
      // it may well be there, so this is no missing path.
      raise_error(err::too_many_files);
    default:
      raise_error(err::path_not_found);
  }
}

}  // namespace splarn
