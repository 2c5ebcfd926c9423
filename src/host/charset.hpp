// The locale's character set: how each glyph of the screen is sent to a
// terminal that speaks it, and how the bytes of a typed character are read.
//
// The terminal is taken to speak the locale's set (LC_ALL, LC_CTYPE, LANG,
// as nl_langinfo(CODESET) names it).  In UTF-8 every glyph is its Unicode
// character (cp437.hpp).  In any other set, a glyph is sent, in this order:
//   1. a box-drawing glyph, through the terminal's alternate character set
//      where the entry has it (double lines as their single-line forms);
//   2. a glyph that the locale's set has as one byte, in that set (iconv);
//   3. any other glyph as its fixed ASCII look-alike (ascii_look_alike, the
//      table of the manual page).
// Keys typed in a single-byte set are read in it: an e acute typed in an
// ISO-8859-1 terminal arrives as the byte E9 and is the code page 437 byte
// 82h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal_caps.hpp"

namespace splarn::host {

// The codeset of the locale the environment names for LC_CTYPE.  When that
// locale is not installed, the codeset its name gives (the part after the
// period: "en_US.UTF-8" is UTF-8), else ANSI_X3.4-1968 (ASCII).  The
// process's own locale stays as it was.
std::string locale_codeset();
std::string codeset_of_locale_name(const std::string& name);
bool is_utf8_codeset(const std::string& codeset);

// How one glyph goes to the terminal.
struct GlyphForm {
  char bytes[4] = {' ', 0, 0, 0};
  std::uint8_t length = 1;
  bool alternate = false;  // a character of the alternate character set
  std::string_view text() const { return {bytes, length}; }
};
using GlyphTable = std::array<GlyphForm, 256>;

// The VT100 line-drawing character ('q', 'x', 'l', ...) of a box-drawing
// byte, double lines as single ones; 0 for any other byte.
char line_drawing_of(std::uint8_t b);

// The fixed ASCII look-alike of every glyph (ASCII ones as themselves).
char ascii_look_alike(std::uint8_t b);

// How the locale's set writes a code point; empty when it has no such
// character.
using SetEncoder = std::function<std::string(char32_t)>;

// The form of byte `b` in a set that is not UTF-8, by the three steps above.
GlyphForm glyph_form(std::uint8_t b, const AlternateCharset& acs, const SetEncoder& in_set);

// Every glyph's form for `codeset`: the UTF-8 glyphs for UTF-8, else by
// glyph_form with iconv as the set's encoder.
GlyphTable glyph_table(const std::string& codeset, const AlternateCharset& acs);

// The code page 437 byte of each byte 80h..FFh typed in a single-byte set
// (-1: none); the bytes below 80h are ASCII.
struct KeyCharset {
  std::array<std::int16_t, 128> high{};
};
// Nullopt for UTF-8 (decoded as UTF-8).
std::optional<KeyCharset> key_charset(const std::string& codeset);

}  // namespace splarn::host
