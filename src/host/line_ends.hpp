// The line ends of the run's text files, chosen once at start by
// SPLARN_LINE_ENDS.
//
// CRLF (the setting unset or empty, or "CRLF"): the program's own rules, a
// line ends in carriage return and line feed.  LF ("LF"): Linux text, a line
// ends at a line feed (a carriage return just before it belongs to that line
// end), every other byte is data, and each line is written with the end it
// was read with.  Any other value is refused before the run.  The setting
// never changes after start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace splarn::host {

enum class LineEnds : std::uint8_t { crlf, lf };

// The setting for a value of SPLARN_LINE_ENDS (null when unset); nullopt
// for a value that is neither empty, "CRLF" nor "LF".
std::optional<LineEnds> line_ends_from(const char* value);

// The line of standard error that refuses `value` (without its line end).
std::string refused_line_ends(const char* value);

// Reads SPLARN_LINE_ENDS from the process environment: false when its value
// is refused (the setting is then left at CRLF).
bool init_line_ends_from_environment();

// The run's setting, and the tests' way to choose it.
LineEnds line_ends();
void set_line_ends(LineEnds ends);
inline bool linux_line_ends() { return line_ends() == LineEnds::lf; }

}  // namespace splarn::host
