// The line ends of the run's text files (see line_ends.hpp).
#include "host/line_ends.hpp"

#include <cstdlib>
#include <string_view>

#include "host/host_state.hpp"
#include "host/shown_text.hpp"

namespace splarn::host {

std::optional<LineEnds> line_ends_from(const char* value) {
  if (value == nullptr) return LineEnds::crlf;
  const std::string_view v(value);
  if (v.empty() || v == "CRLF") return LineEnds::crlf;
  if (v == "LF") return LineEnds::lf;
  return std::nullopt;
}

std::string refused_line_ends(const char* value) {
  // The value as the shell would write it back: nothing of it reaches the
  // terminal as a control sequence.
  return "splarn: SPLARN_LINE_ENDS=" + shell_word(value) +
         " is refused: it is LF (Linux line ends) or CRLF (the default, also when unset or empty)";
}

bool init_line_ends_from_environment() {
  const char* value = std::getenv("SPLARN_LINE_ENDS");
  const std::optional<LineEnds> ends = line_ends_from(value);
  state.line_ends = ends.value_or(LineEnds::crlf);
  return ends.has_value();
}

LineEnds line_ends() { return state.line_ends; }

void set_line_ends(LineEnds ends) { state.line_ends = ends; }

}  // namespace splarn::host
