// The serial option parser (serial_options.hpp has the syntax).  Each step
// raises "Bad file name" at the first field it cannot take; nothing is
// opened before the whole text has been read.
#include "files/serial_options.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "host/ascii.hpp"
#include "runtime/error.hpp"

namespace splarn {

namespace {

[[noreturn]] void bad_name() { raise_error(err::bad_file_name); }

// The tokens: blanks and tabs dropped, letters upper-cased, the fields
// between commas (none for an empty text; empty fields kept).
std::vector<std::string> option_fields(std::string_view options) {
  std::string text;
  for (char c : options)
    if (c != ' ' && c != '\t') text.push_back(ascii::upper(c));
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A decimal value of an option; above 65535 is a bad name.
std::uint32_t option_value(const std::string& s) {
  if (!all_digits(s)) bad_name();
  std::uint32_t v = 0;
  for (char c : s) {
    v = v * 10 + std::uint32_t(c - '0');
    if (v > 65535) bad_name();
  }
  return v;
}

// Splits a keyword option into its name and the digits after it.
bool keyword(const std::string& f, std::string_view& name, std::string& digits) {
  static const char* const bare[] = {"RS", "LF", "PE", "BIN", "ASC"};
  for (const char* k : bare)
    if (f == k) {
      name = k;
      digits.clear();
      return true;
    }
  static const char* const valued[] = {"CS", "DS", "CD", "OP", "RB", "TB"};
  for (const char* k : valued)
    if (f.compare(0, 2, k) == 0) {
      name = k;
      digits = f.substr(2);
      return true;
    }
  return false;
}

// What the options said, where a default depends on it.
struct Given {
  bool stop_bits = false;
  bool cs = false;
  bool op = false;
  bool rs = false;
  bool mode = false;  // BIN or ASC
  std::uint32_t op_ms = 0;
};

// Positional field `position` (0 speed, 1 parity, 2 data bits, 3 stop
// bits); an empty field keeps the default.
void positional_field(std::size_t position, const std::string& f, host::SerialSettings& s, Given& given) {
  if (f.empty()) return;
  switch (position) {
    case 0:
      s.speed = option_value(f);
      return;
    case 1:
      // (Not strchr: it would take a NUL byte for the string's end.)
      if (f.size() != 1 || std::string_view("NOEMS").find(f[0]) == std::string_view::npos) bad_name();
      s.parity = f[0];
      return;
    case 2:
      s.data_bits = int(option_value(f));
      if (s.data_bits < 5 || s.data_bits > 8) bad_name();
      return;
    case 3:
      if (f == "1") s.stop_half_bits = 2;
      else if (f == "1.5") s.stop_half_bits = 3;
      else if (f == "2") s.stop_half_bits = 4;
      else bad_name();
      given.stop_bits = true;
      return;
  }
}

// One keyword with its digits (empty: the keyword's own default value).
void keyword_field(std::string_view name, const std::string& digits, host::SerialSettings& s, Given& given) {
  const bool has_value = !digits.empty();
  const std::uint32_t v = has_value ? option_value(digits) : 0;
  if (name == "RS") given.rs = true;
  else if (name == "LF") s.line_feed = true;
  else if (name == "PE") s.parity_check = true;
  else if (name == "BIN" || name == "ASC") {
    if (given.mode) bad_name();
    given.mode = true;
    s.ascii = name == "ASC";
  } else if (name == "CS") {
    given.cs = true;
    s.cts_ms = has_value ? v : 1000;
  } else if (name == "DS") s.dsr_ms = has_value ? v : 1000;
  else if (name == "CD") s.cd_ms = has_value ? v : 0;
  else if (name == "OP") {
    given.op = true;
    given.op_ms = has_value ? v : 10000;
  } else if (name == "RB") s.receive_buffer = has_value ? v : 512;
  else if (name == "TB") s.transmit_buffer = has_value ? v : 512;
}

// The defaults that follow from the rest: the stop bits from the speed and
// data bits, no CTS check under RS unless CS was given, and an open time of
// ten times the longer of the carrier and data-set-ready times.
void fill_defaults(host::SerialSettings& s, const Given& given) {
  if (!given.stop_bits) s.stop_half_bits = s.speed > 110 ? 2 : (s.data_bits == 5 ? 3 : 4);
  s.suppress_rts = given.rs;
  if (given.rs && !given.cs) s.cts_ms = 0;
  s.open_ms = given.op ? given.op_ms : std::min<std::uint32_t>(10 * std::max(s.cd_ms, s.dsr_ms), 65535);
}

}  // namespace

host::SerialSettings parse_serial_options(std::string_view options) {
  host::SerialSettings s;
  Given given;
  std::size_t position = 0;  // the next positional field; 4 once the keywords have begun
  for (const std::string& f : option_fields(options)) {
    std::string_view name;
    std::string digits;
    const bool is_keyword = keyword(f, name, digits);
    if (position < 4 && !is_keyword) {
      positional_field(position++, f, s, given);
      continue;
    }
    position = 4;
    if (!is_keyword) bad_name();
    keyword_field(name, digits, s, given);
  }
  fill_defaults(s, given);
  return s;
}

}  // namespace splarn
