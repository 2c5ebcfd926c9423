// Code page 437 glyphs.  One table of 256 code points is the source of both
// directions; the UTF-8 forms and the reverse lookup are built from it once.
#include "host/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace splarn::host {

namespace {

// The glyph drawn for each byte.  0 and 255 (NBSP) are drawn as a blank.
constexpr std::array<char16_t, 256> glyph_table = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};

// The bytes have no terminator, so length alone says where a form ends.
struct Utf8 {
  char bytes[4];
  std::uint8_t length;
};

// Encodes each table entry once with append_utf8, so the glyph forms and the host names follow the
// same encoding.
std::array<Utf8, 256> make_utf8() {
  std::array<Utf8, 256> t{};
  for (int b = 0; b < 256; ++b) {
    std::string form;
    append_utf8(form, glyph_table[b]);
    Utf8& u = t[b];
    // This copy has no bounds check. It fits because a char16_t entry is below 0x10000 and so
    // takes at most three of the four bytes.
    std::copy(form.begin(), form.end(), u.bytes);
    u.length = std::uint8_t(form.size());
  }
  return t;
}

const std::array<Utf8, 256>& utf8_table() {
  // Built on the first call and kept until the program ends, which lets cp437_glyph hand out views
  // into it.
  static const std::array<Utf8, 256> t = make_utf8();
  return t;
}

// Code point -> byte for the characters above ASCII, sorted by code point.
// The blanks of 0 and 255 are not in it: NBSP is added for 255, and a typed
// blank is the ASCII one.  Two common look-alikes are accepted as well.
using ReverseEntry = std::pair<char32_t, std::uint8_t>;

std::vector<ReverseEntry> make_reverse() {
  std::vector<ReverseEntry> r;
  // The bounds leave out the blanks 0 and 255. The 0x80 test then drops 32..126, which
  // cp437_from_unicode answers itself, but keeps 1..31 and 127, whose pictures lie above ASCII.
  for (int b = 1; b < 255; ++b)
    if (glyph_table[b] >= 0x80) r.push_back({glyph_table[b], std::uint8_t(b)});
  r.push_back({0x00A0, 0xFF});  // NBSP
  r.push_back({0x03B2, 0xE1});  // Greek beta, drawn like sharp s
  r.push_back({0x2126, 0xEA});  // Ohm sign, drawn like Omega
  // The binary search in cp437_from_unicode needs this order, so any further alias must be pushed
  // before it.
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

// Adds to what s already holds. U+2551 takes the three-byte branch: 0x2551 >> 12 is 2, giving E2,
// the middle six bits 15h give 95, and the low six 11h give 91.
void append_utf8(std::string& s, char32_t cp) {
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
}

std::string_view cp437_glyph(std::uint8_t b) {
  const Utf8& u = utf8_table()[b];
  return std::string_view(u.bytes, u.length);
}

char32_t cp437_code_point(std::uint8_t b) { return glyph_table[b]; }

std::optional<std::uint8_t> cp437_from_unicode(char32_t cp) {
  // ASCII is answered before the table is searched, so both U+0001 and its picture U+263A give
  // byte 1.
  if (cp < 0x80) return std::uint8_t(cp);
  static const std::vector<ReverseEntry> reverse = make_reverse();
  // The probe carries byte 0, the lowest, so it sorts no later than an entry with the same code
  // point. U+00E9 lands on the pair holding 82h.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), ReverseEntry{cp, 0});
  // For an absent character the search stops at the next larger code point or at the end, hence
  // both tests.
  if (it == reverse.end() || it->first != cp) return std::nullopt;
  return it->second;
}

// The caller must pass i below s.size(), as the first byte is read unchecked. On a return of 0, cp
// keeps its old value.
std::size_t utf8_char_at(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = std::uint8_t(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  const Utf8Lead lead = utf8_lead(b0);
  const std::size_t n = lead.length;
  // A sequence cut short by the end of the string is refused here, before its later bytes are
  // read.
  if (n == 0 || i + n > s.size()) return 0;
  // Keeps the lead byte's payload bits: the mask is 1Fh, 0Fh or 07h for a length of 2, 3 or 4, so
  // E2 leaves 2.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    // Only the second byte has a narrowed range. After E0 it starts at A0, so E0 80 80, an
    // overlong form, is refused.
    const std::uint8_t lo = k == 1 ? lead.second_lo : 0x80, hi = k == 1 ? lead.second_hi : 0xBF;
    const auto b = std::uint8_t(s[i + k]);
    if (b < lo || b > hi) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  cp = c;
  return n;
}

std::string cp437_name_from_utf8(std::string_view bytes) {
  std::string out;
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t n = utf8_char_at(bytes, i, cp);
    if (n == 0) return std::string(bytes);
    const auto b = cp437_from_unicode(cp);
    // One character without a byte, such as U+20AC, returns the whole input and drops what was
    // already converted, so a name is never half translated.
    if (!b) return std::string(bytes);
    // C3 A9 has length 2 and sets this, and the name gets the single byte 82h.
    beyond_ascii = beyond_ascii || n > 1;
    out += char(*b);
    i += n;
  }
  // For a pure ASCII name both results are equal, as each character maps to itself.
  return beyond_ascii ? out : std::string(bytes);
}

}  // namespace splarn::host
