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

// A name read as bytes (redirected standard input, a parameter file) as the
// program's code page 437 bytes.  A Linux user writes names in UTF-8: a name
// that is well-formed UTF-8 with at least one character beyond ASCII, every
// character of which has a code page 437 byte, is taken as those bytes, as
// the same name typed at the keyboard would be (cp437_from_unicode); any
// other name is taken byte for byte, as it stands.
std::string cp437_name_from_utf8(std::string_view bytes);

}  // namespace splarn::host
