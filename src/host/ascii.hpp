// The bytes that carry a meaning in the program's text, and its one letter
// case rule.
//
// A text line ends in CR LF; a 1Ah byte marks the end of a text file's data
// (on anything but a character device); a NUL byte read from a text is
// dropped.  Letters are upper-cased in the
// ASCII range only: a..z become A..Z, every other byte (code page 437
// letters included) stays as it is, so a name or an option compares the
// same whatever its case was typed in.
#pragma once

#include <cstdint>
#include <string_view>

namespace splarn::ascii {

constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t end_mark = 0x1A;
// The line end of the program's text, on the screen, the printer and in files.
inline constexpr std::string_view crlf = "\r\n";

constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }

}  // namespace splarn::ascii
