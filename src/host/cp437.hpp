// Code page 437: the glyph of every byte as UTF-8 for the terminal, and the
// way back from a typed Unicode character to its byte.
//
// The control range 1..31 and 127 are shown as their pictures (☺ ☻ ♥ ... ⌂);
// 0 and 255 are shown as a blank.  The reverse map knows every glyph of the
// table (the pictures give back the control bytes, NBSP gives 255) and the
// ASCII code points 0..127 as themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace splarn::host {

// The UTF-8 bytes of the glyph of `b` (1 to 3 bytes).
std::string_view cp437_glyph(std::uint8_t b);

// The Unicode code point drawn for `b` (0 and 255: U+0020).
char32_t cp437_code_point(std::uint8_t b);

// The code page 437 byte of a typed character; nullopt when it has none.
std::optional<std::uint8_t> cp437_from_unicode(char32_t cp);

// Appends the UTF-8 form of `cp` (1 to 4 bytes), the one encoder of the
// program: the glyph table and host names are both built with it.
void append_utf8(std::string& s, char32_t cp);

// The well-formed UTF-8 character at s[i]: its length (1 to 4) with its
// code point in `cp`, or 0 when none starts there (a stray or missing
// continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8_char_at(std::string_view s, std::size_t i, char32_t& cp);

// The strict UTF-8 rule for a sequence that begins with the byte b0: its
// length (2 to 4, or 0 when b0 begins none: ASCII, a continuation byte,
// C0, C1, F5 and above) and the range its second byte must be in (no
// overlong forms, no surrogates, nothing past U+10FFFF; every later byte
// is 80h..BFh).  Both decoders, the names' and the keyboard's, take it.
struct Utf8Lead {
  std::size_t length;
  std::uint8_t second_lo, second_hi;
};
constexpr Utf8Lead utf8_lead(std::uint8_t b0) {
  const std::size_t n = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  return {n, std::uint8_t(b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80),
          std::uint8_t(b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF)};
}

// A name read as bytes (redirected standard input, a parameter file) as the
// program's code page 437 bytes.  A Linux user writes names in UTF-8: a name
// that is well-formed UTF-8 with at least one character beyond ASCII, every
// character of which has a code page 437 byte, is taken as those bytes, as
// the same name typed at the keyboard would be (cp437_from_unicode); any
// other name is taken byte for byte, as it stands.
std::string cp437_name_from_utf8(std::string_view bytes);

}  // namespace splarn::host
