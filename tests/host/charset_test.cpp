// The glyphs in a character set other than UTF-8, the manual page's table of
// look-alikes, typed bytes read in the locale's set, and the locale's set.
#include "host/charset.hpp"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "host/cp437.hpp"
#include "host/key_decoder.hpp"

namespace splarn::host {
namespace {

// Sets that have the code points below 80h (ASCII) or below 100h
// (ISO-8859-1), each as one byte.
std::string in_ascii(char32_t cp) { return cp < 0x80 ? std::string(1, char(cp)) : ""; }
// Latin-1 byte values equal their code points, so the cast is the whole conversion. An empty
// string says the set lacks the character, and the next way has to be tried.
std::string in_latin1(char32_t cp) { return cp < 0x100 ? std::string(1, char(cp)) : ""; }

// With an empty map no line goes through the line-drawing set, so 0xC4 ends as "-" and 0xCD as
// "=".
AlternateCharset no_acs() { return {}; }
// The Linux console's way: the line-drawing characters as the bytes of its
// own font.
AlternateCharset console_acs() {
  // Starting from the usual map keeps every other line character working, so only the two changes
  // below decide the console cases.
  AlternateCharset acs = TerminalCaps::usual_acs();
  acs.map['q'] = '\xC4';
  // Zero marks a character as absent: 0xC5 must then fall back to its look-alike "+" rather than
  // send a NUL.
  acs.map['n'] = 0;  // an entry without the cross
  return acs;
}

TEST(GlyphForm, EachGlyphByTheFirstWayTheTerminalHas) {
  struct Case {
    const char* what;
    std::uint8_t b;
    AlternateCharset acs;
    // Gives the bytes of a code point in the terminal's set, or an empty string when the set has
    // none.
    std::string (*set)(char32_t);
    std::string bytes;
    // True when the bytes mean a line only with the line-drawing set switched on; sent plainly,
    // "q" would show as the letter q.
    bool alternate;
  };
  const AlternateCharset usual = TerminalCaps::usual_acs();
  const Case cases[] = {
      {"ASCII as itself", 'A', usual, in_ascii, "A", false},
      {"NUL as a blank", 0x00, usual, in_ascii, " ", false},
      {"FF as a blank", 0xFF, usual, in_latin1, " ", false},
      {"single line through the line-drawing set", 0xC4, usual, in_latin1, "q", true},
      {"double line as its single form", 0xCD, usual, in_latin1, "q", true},
      {"double corner", 0xC9, usual, in_ascii, "l", true},
      {"mixed tee", 0xC6, usual, in_ascii, "t", true},
      {"mixed cross", 0xD8, usual, in_ascii, "n", true},
      {"the entry's own byte for it", 0xC4, console_acs(), in_ascii, "\xC4", true},
      {"a character the entry lacks: look-alike", 0xC5, console_acs(), in_ascii, "+", false},
      {"no line-drawing set: single line", 0xC4, no_acs(), in_ascii, "-", false},
      {"no line-drawing set: double line", 0xCD, no_acs(), in_latin1, "=", false},
      {"no line-drawing set: vertical", 0xBA, no_acs(), in_ascii, "|", false},
      {"no line-drawing set: corner", 0xBB, no_acs(), in_ascii, "+", false},
      {"in the set: e acute", 0x82, usual, in_latin1, "\xE9", false},
      {"in the set: pound", 0x9C, usual, in_latin1, "\xA3", false},
      {"in the set: degree", 0xF8, usual, in_latin1, "\xB0", false},
      {"not in the set: e acute", 0x82, usual, in_ascii, "e", false},
      {"not in the set: pound", 0x9C, usual, in_ascii, "L", false},
      {"a picture of a control byte", 0x01, usual, in_latin1, "o", false},
      {"the house", 0x7F, usual, in_latin1, "^", false},
      {"a block is no line", 0xDB, usual, in_latin1, "#", false},
      {"a shade is no line", 0xB1, usual, in_latin1, "%", false},
      {"the square", 0xFE, usual, in_latin1, "*", false},
      {"alpha outside Latin-1", 0xE0, usual, in_latin1, "a", false},
  };
  for (const auto& c : cases) {
    const GlyphForm f = glyph_form(c.b, c.acs, c.set);
    EXPECT_EQ(std::string(f.text()), c.bytes) << c.what;
    EXPECT_EQ(f.alternate, c.alternate) << c.what;
  }
}

// Box drawing ends at U+257F and the block elements start at U+2580, so the full block 0xDB must
// have no drawing. Comparing for equality checks both directions: no line without a drawing, and
// no drawing for anything else.
TEST(GlyphForm, EveryLookAlikeIsPrintableAsciiAndEveryLineHasItsDrawing) {
  for (int b = 0; b < 256; ++b) {
    const char a = ascii_look_alike(std::uint8_t(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
    const char32_t cp = cp437_code_point(std::uint8_t(b));
    const bool box = cp >= 0x2500 && cp < 0x2580;
    EXPECT_EQ(line_drawing_of(std::uint8_t(b)) != 0, box) << b;
  }
}

// The manual page's table: "82 \[u00E9] e" for each glyph outside ASCII.
std::map<int, std::pair<char32_t, char>> manual_table() {
  // If the page cannot be opened the table stays empty, and the test using it stops at byte 1 as
  // missing.
  std::ifstream in(std::string(SPLARN_SOURCE_DIR) + "/docs/splarn.1");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::map<int, std::pair<char32_t, char>> table;
  // The groups are the byte, the code point and the look-alike. The roff escapes must stand before
  // \S, because alternatives are tried in order and \S alone would take just the backslash.
  const std::regex entry(R"(([0-9A-F]{2}) \\\[u([0-9A-F]{4})\] (\\-|\\\(ha|\\\(ti|\S))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string a = (*it)[3];
    // Turns the escapes back into the single character they print: \- is a hyphen, \(ha a caret
    // and \(ti a tilde.
    const char look = a == "\\-" ? '-' : a == "\\(ha" ? '^' : a == "\\(ti" ? '~' : a[0];
    table[std::stoi((*it)[1], nullptr, 16)] = {char32_t(std::stoul((*it)[2], nullptr, 16)), look};
  }
  return table;
}

TEST(GlyphForm, TheManualPageListsEveryLookAlike) {
  const auto table = manual_table();
  for (int b = 1; b < 255; ++b) {
    // Printable ASCII shows as itself and needs no entry; the loop bounds leave out the blanks 0
    // and 255.
    if (b >= 0x20 && b < 0x7F) continue;
    const auto it = table.find(b);
    ASSERT_NE(it, table.end()) << "byte " << b << " is missing from the manual page";
    EXPECT_EQ(it->second.first, cp437_code_point(std::uint8_t(b))) << b;
    EXPECT_EQ(it->second.second, ascii_look_alike(std::uint8_t(b))) << b;
  }
}

TEST(GlyphTable, RealSetsGiveOnlyWhatTheyCanShow) {
  const AlternateCharset usual = TerminalCaps::usual_acs();
  const GlyphTable latin1 = glyph_table("ISO-8859-1", usual);
  // ANSI_X3.4-1968 is the name the C library gives to plain ASCII.
  const GlyphTable ascii = glyph_table("ANSI_X3.4-1968", usual);
  const GlyphTable utf8 = glyph_table("UTF-8", usual);
  for (int b = 0; b < 256; ++b) {
    for (const GlyphTable* t : {&latin1, &ascii}) {
      const GlyphForm& f = (*t)[std::size_t(b)];
      // Has to stop the test on failure, since bytes[0] is read next.
      ASSERT_EQ(f.length, 1) << b;
      // Plain char may be signed; without the cast 0xE9 would be negative and fail the range
      // check.
      const auto byte = static_cast<unsigned char>(f.bytes[0]);
      // Never a control byte, never a C1 control of the ISO sets.
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0)) << b;
      if (t == &ascii) {
        EXPECT_LT(byte, 0x80) << b;
      }
    }
    // UTF-8 can show every glyph itself, so lines keep their own form even though a line-drawing
    // map is passed in.
    EXPECT_EQ(utf8[std::size_t(b)].text(), cp437_glyph(std::uint8_t(b))) << b;
    EXPECT_FALSE(utf8[std::size_t(b)].alternate);
  }
  EXPECT_EQ(std::string(latin1[0x82].text()), "\xE9");  // é
  EXPECT_EQ(std::string(latin1[0xE1].text()), "\xDF");  // ß
  EXPECT_EQ(std::string(ascii[0x82].text()), "e");
  EXPECT_TRUE(latin1[0xCD].alternate);
}

TEST(KeyCharset, BytesTypedInTheLocaleSetAreTheirCodePage437Bytes) {
  // UTF-8 has no table of single bytes; decode_key called without a set reads it instead.
  EXPECT_FALSE(key_charset("UTF-8").has_value());
  const auto latin1 = key_charset("ISO-8859-1");
  ASSERT_TRUE(latin1.has_value());
  struct Case {
    const char* bytes;
    Decoded want;
  };
  // The last number is how many bytes were consumed. 0xE9 is é in Latin-1 and 0x82 in code page
  // 437. A dropped byte is consumed too, so input moves on, and in the row with a trailing z only
  // the first byte is taken.
  const Case cases[] = {
      {"\xE9", {DecodeStatus::key, make_key(0, 0x82), 1}},  // é
      {"\xC9", {DecodeStatus::key, make_key(0, 0x90), 1}},  // É
      {"\xA3", {DecodeStatus::key, make_key(0, 0x9C), 1}},  // £
      {"\xFF", {DecodeStatus::key, make_key(0, 0x98), 1}},  // ÿ
      {"\xA0", {DecodeStatus::key, make_key(0, 0xFF), 1}},  // NBSP
      {"\xA4", {DecodeStatus::drop, 0, 1}},                 // ¤: no glyph
      {"\x85", {DecodeStatus::drop, 0, 1}},                 // a C1 control
      {"\xE9z", {DecodeStatus::key, make_key(0, 0x82), 1}},
      {"a", {DecodeStatus::key, make_key(0, 'a'), 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_key(c.bytes, 0, &*latin1), c.want) << c.bytes;
  }
  // The same byte in UTF-8 is the start of a character still arriving.
  EXPECT_EQ(decode_key("\xE9", 0).status, DecodeStatus::incomplete);
  const auto ascii = key_charset("ANSI_X3.4-1968");
  ASSERT_TRUE(ascii.has_value());
  // The table covers bytes 80h to FFh, indexed from 80h; -1 marks a byte that types nothing, which
  // in ASCII is all of them.
  for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(ascii->high[std::size_t(b - 0x80)], -1) << b;
}

TEST(LocaleCodeset, FromTheEnvironmentWithTheProcessLocaleLeftAlone) {
  struct Case {
    const char* lc_all;
    const char* want;
  };
  const Case cases[] = {
      {"C", "ANSI_X3.4-1968"},
      {"C.UTF-8", "UTF-8"},
      // Not installed: the codeset its name gives.
      {"xx_YY.ISO-8859-15", "ISO-8859-15"},
      {"xx_YY.ISO-8859-1@euro", "ISO-8859-1"},
      {"xx_YY", "ANSI_X3.4-1968"},
  };
  // A null second argument only asks for the locale. The answer is copied because a later
  // setlocale call may overwrite the returned string.
  const std::string before = setlocale(LC_CTYPE, nullptr);
  for (const auto& c : cases) {
    // LC_ALL outranks LC_CTYPE and LANG, so the environment the tests run in cannot change the
    // result.
    setenv("LC_ALL", c.lc_all, 1);
    EXPECT_EQ(locale_codeset(), c.want) << c.lc_all;
    EXPECT_EQ(std::string(setlocale(LC_CTYPE, nullptr)), before) << c.lc_all;
  }
  unsetenv("LC_ALL");
  // Letter case and the hyphen do not matter, but UTF-16 below shows that a name starting with UTF
  // is not enough.
  for (const char* name : {"UTF-8", "utf8", "UTF8", "utf-8"}) EXPECT_TRUE(is_utf8_codeset(name)) << name;
  for (const char* name : {"ISO-8859-1", "ANSI_X3.4-1968", "UTF-16"}) EXPECT_FALSE(is_utf8_codeset(name)) << name;
}

}  // namespace
}  // namespace splarn::host
