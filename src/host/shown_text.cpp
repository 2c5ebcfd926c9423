// Outside text on standard error (see shown_text.hpp for the rules).
#include "host/shown_text.hpp"

#include <cstdint>

#include "host/cp437.hpp"

namespace splarn::host {

namespace {

// The length of the well-formed UTF-8 character at s[i], 0 when none
// starts there.
std::size_t sequence_at(std::string_view s, std::size_t i) {
  char32_t cp;
  return utf8_char_at(s, i, cp);
}

// Walks `text` and calls plain(bytes) for each run of bytes that stay as
// they are and control(byte) for each control byte, in order.
template <class Plain, class Control>
void walk(std::string_view text, Plain plain, Control control) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = std::uint8_t(text[i]);
    const std::size_t n = sequence_at(text, i);
    if (b < 0x20 || b == 0x7F || (n == 0 && b >= 0x80 && b <= 0x9F)) {
      control(b);
      ++i;
    } else if (n == 2 && b == 0xC2 && std::uint8_t(text[i + 1]) <= 0x9F) {
      control(b);
      control(std::uint8_t(text[i + 1]));
      i += 2;
    } else {
      const std::size_t len = n == 0 ? 1 : n;
      plain(text.substr(i, len));
      i += len;
    }
  }
}

void append_escape(std::string& out, std::uint8_t b) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (b) {
    case 0x1B: out += "\\e"; return;
    case 0x07: out += "\\a"; return;
    case 0x08: out += "\\b"; return;
    case 0x09: out += "\\t"; return;
    case 0x0A: out += "\\n"; return;
    case 0x0B: out += "\\v"; return;
    case 0x0C: out += "\\f"; return;
    case 0x0D: out += "\\r"; return;
    default:
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 0xF];
      return;
  }
}

std::string ansi_c_quoted(std::string_view text) {
  std::string out = "$'";
  walk(
      text,
      [&](std::string_view bytes) {
        for (char c : bytes) {
          if (c == '\\' || c == '\'') out += '\\';
          out += c;
        }
      },
      [&](std::uint8_t b) { append_escape(out, b); });
  out += '\'';
  return out;
}

bool plain_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         std::string_view("/._-+,:@%~").find(char(c)) != std::string_view::npos;
}

}  // namespace

bool has_control_bytes(std::string_view text) {
  bool found = false;
  walk(text, [](std::string_view) {}, [&](std::uint8_t) { found = true; });
  return found;
}

std::string shell_word(std::string_view text) {
  if (has_control_bytes(text)) return ansi_c_quoted(text);
  // A leading ~ is the shell's home directory: a literal one is quoted.
  bool plain = !text.empty() && text.front() != '~';
  for (unsigned char c : text)
    if (!plain_byte(c)) plain = false;
  if (plain) return std::string(text);
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  q += "'";
  return q;
}

std::string shown_text(std::string_view text) {
  return has_control_bytes(text) ? ansi_c_quoted(text) : std::string(text);
}

std::string escape_controls(std::string_view line) {
  std::string out;
  walk(line, [&](std::string_view bytes) { out += bytes; }, [&](std::uint8_t b) { append_escape(out, b); });
  return out;
}

}  // namespace splarn::host
