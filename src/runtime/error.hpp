// Run-time errors.  No service returns a failure: a failing service throws
// RunTimeError with its code, and only the process start catches it
// (process.cpp), reports it once and ends the program.  A break throws
// BreakRequest instead; it is never reported as an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace splarn {

// Every text, file name and line the program handles: bytes of code page
// 437, at most 32767 of them (string space; see byte_string_limit).
using ByteString = std::string;
constexpr std::size_t byte_string_limit = 32767;

namespace err {
constexpr std::uint16_t illegal_function_call = 5;
constexpr std::uint16_t overflow = 6;
constexpr std::uint16_t out_of_memory = 7;
constexpr std::uint16_t out_of_string_space = 14;
constexpr std::uint16_t device_timeout = 24;
constexpr std::uint16_t device_fault = 25;
constexpr std::uint16_t out_of_paper = 27;
constexpr std::uint16_t bad_file_name_or_number = 52;
constexpr std::uint16_t file_not_found = 53;
constexpr std::uint16_t bad_file_mode = 54;
constexpr std::uint16_t file_already_open = 55;
constexpr std::uint16_t device_io_error = 57;
constexpr std::uint16_t disk_full = 61;
constexpr std::uint16_t input_past_end = 62;
constexpr std::uint16_t bad_file_name = 64;
constexpr std::uint16_t too_many_files = 67;
constexpr std::uint16_t device_unavailable = 68;
constexpr std::uint16_t permission_denied = 70;
constexpr std::uint16_t disk_not_ready = 71;
constexpr std::uint16_t disk_media_error = 72;
constexpr std::uint16_t path_file_access_error = 75;
constexpr std::uint16_t path_not_found = 76;
constexpr std::uint16_t break_code = 0x800D;
constexpr std::uint16_t requires_dos_2_10 = 0x9800;
}  // namespace err

struct RunTimeError {
  std::uint16_t code;
};

// Thrown by end_on_break; the top turns it into "*Break*" and the end.
struct BreakRequest {};

// Thrown by check_break when the host asked the run to end (SIGTERM,
// SIGHUP): the top ends the process at once, channels closed and the host
// put back, without a farewell, a report or the exit prompt.
struct TerminateRequest {};

[[noreturn]] inline void raise_error(std::uint16_t code) { throw RunTimeError{code}; }

// Raises "Out of string space" when a string would grow past the limit.
inline void check_string_space(std::size_t length) {
  if (length > byte_string_limit) raise_error(err::out_of_string_space);
}

}  // namespace splarn
