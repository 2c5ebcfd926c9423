// The line ends of the run's text files (see line_ends.hpp).
#include "host/line_ends.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace splarn::host {

namespace {

LineEnds chosen = LineEnds::crlf;

}  // namespace

std::optional<LineEnds> line_ends_from(const char* value) {
  if (value == nullptr) return LineEnds::crlf;
  const std::string_view v(value);
  if (v.empty() || v == "CRLF") return LineEnds::crlf;
  if (v == "LF") return LineEnds::lf;
  return std::nullopt;
}

std::string refused_line_ends(const char* value) {
  // The value as the shell would show it back: control bytes escaped, so
  // that nothing of it reaches the terminal as a control sequence.
  std::string shown;
  for (const char* p = value; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", unsigned(c));
      shown += esc;
    } else {
      shown += char(c);
    }
  }
  return "splarn: SPLARN_LINE_ENDS=\"" + shown +
         "\" is refused: it is LF (Linux line ends) or CRLF (the default, also when unset or empty)";
}

bool init_line_ends_from_environment() {
  const char* value = std::getenv("SPLARN_LINE_ENDS");
  const std::optional<LineEnds> ends = line_ends_from(value);
  chosen = ends.value_or(LineEnds::crlf);
  return ends.has_value();
}

LineEnds line_ends() { return chosen; }

void set_line_ends(LineEnds ends) { chosen = ends; }

}  // namespace splarn::host
