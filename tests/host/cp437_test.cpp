#include "host/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace splarn::host {
namespace {

// Decodes one UTF-8 character; -1 if the bytes are not exactly one.
long decode_one(std::string_view s) {
  if (s.empty()) return -1;
  unsigned char b0 = s[0];
  std::size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (s.size() != n) return -1;
  // The lead byte gives its low bits and each further byte six more: E2 98 BA starts as 2, becomes
  // 0x98, then 0x263A.
  long cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    if ((std::uint8_t(s[i]) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  return cp;
}

TEST(Cp437, GlyphsAreKnownCharacters) {
  struct Case { std::uint8_t byte; const char* utf8; };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x08, "◘"},
      {0x0D, "♪"}, {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "}, {'A', "A"}, {'~', "~"},
      {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"}, {0xB0, "░"}, {0xB3, "│"}, {0xC9, "╔"},
      {0xCD, "═"}, {0xDB, "█"}, {0xE1, "ß"}, {0xE3, "π"}, {0xEC, "∞"}, {0xF9, "∙"},
      {0xFA, "·"}, {0xFE, "■"}, {0xFF, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_glyph(c.byte), c.utf8) << "byte " << int(c.byte);
}

TEST(Cp437, EveryGlyphIsOneWellFormedCharacterMatchingItsCodePoint) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    std::string_view g = cp437_glyph(std::uint8_t(b));
    EXPECT_EQ(decode_one(g), long(cp437_code_point(std::uint8_t(b)))) << "byte " << b;
    EXPECT_GE(cp437_code_point(std::uint8_t(b)), 0x20u) << "byte " << b << " must not draw a control";
    // Bytes 0 and 255 draw blanks and may repeat a code point; the others must differ, or the
    // reverse lookup could not return each byte.
    if (b != 0 && b != 255) {
      EXPECT_TRUE(seen.insert(cp437_code_point(std::uint8_t(b))).second) << "byte " << b;
    }
  }
}

TEST(Cp437, TypedCharactersComeBackAsTheirBytes) {
  // Every glyph but the two blanks gives its byte back, the pictures of the
  // control range included.
  for (int b = 1; b < 255; ++b) {
    auto back = cp437_from_unicode(cp437_code_point(std::uint8_t(b)));
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b);
  }
  EXPECT_EQ(cp437_from_unicode(U'\u00A0'), 0xFF);
  EXPECT_EQ(cp437_from_unicode(U' '), 0x20);
  EXPECT_EQ(cp437_from_unicode(0), 0x00);
}

TEST(Cp437, CharactersTheCodePageLacksHaveNoByte) {
  // 0x80 is a byte value but not a code point of the page: byte 0x80 draws Ç, U+00C7.
  for (char32_t cp : {U'€', U'À', U'中', U'😀', char32_t(0x80), char32_t(0x10FFFF)})
    EXPECT_FALSE(cp437_from_unicode(cp).has_value()) << std::hex << unsigned(cp);
}

TEST(Cp437, NamesInUtf8AsTheirCodePage437Bytes) {
  struct Case { std::string utf8, bytes; };
  const Case cases[] = {
      {"r\xC3\xA9s1.txt", "r\x82s1.txt"},            // é
      {"\xC3\x89T\xC3\x89.TXT", "\x90T\x90.TXT"},     // É
      {"\xC3\x9F\xCE\xB2", "\xE1\xE1"},              // ß, and β as the keyboard takes it
      {"\xC2\xA0", "\xFF"},                         // no-break space
      {"\xE2\x99\xA5", "\x03"},                      // ♥, the glyph of 03h
      {"doc.txt", "doc.txt"},                        // ASCII: as it stands
      {"r\xC3\xA9s\xC4\x81", "r\xC3\xA9s\xC4\x81"},    // ā has no code page 437 byte
      {"\xE6\x97\xA5.txt", "\xE6\x97\xA5.txt"},        // nor 日
      {"r\xE9s", "r\xE9s"},                          // not UTF-8
      {"\xC3", "\xC3"},                              // cut short
      {"\xC0\xA9", "\xC0\xA9"},                        // overlong
      {"\xED\xA0\x80", "\xED\xA0\x80"},                // a surrogate
      {"\xC2\x9B", "\xC2\x9B"},                        // U+009B: no glyph
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_name_from_utf8(c.utf8), c.bytes) << c.utf8;
}

}  // namespace
}  // namespace splarn::host
