// The glyphs in the locale's character set, and typed bytes read in it.
#include "host/charset.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "host/cp437.hpp"

namespace splarn::host {

namespace {

// The line-drawing character of the box-drawing bytes B3h..DAh.
constexpr char line_drawing[] =
    "xuuukkuxkjjjk"      // B3..BF
    "mvwtqnttmlvwtqnv"   // C0..CF
    "vwwmmllnnjl";       // D0..DA
static_assert(sizeof line_drawing - 1 == 0xDA - 0xB3 + 1);

// The ASCII look-alikes of the control pictures 00h..1Fh and of 80h..FFh
// (the manual page's table).
constexpr char look_alike_low[] = " oov+%^*#o#mfdd*><|!PS_|^v><L-^v";
constexpr char look_alike_high[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ":%#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_||\""
    "aBGnEsutOOOd8oen"
    "=+><()/~o..vn2* ";
static_assert(sizeof look_alike_low - 1 == 32 && sizeof look_alike_high - 1 == 128);

GlyphForm form_of(std::string_view bytes, bool alternate = false) {
  GlyphForm f;
  f.length = std::uint8_t(bytes.size() < sizeof f.bytes ? bytes.size() : sizeof f.bytes);
  std::memcpy(f.bytes, bytes.data(), f.length);
  f.alternate = alternate;
  return f;
}

// A converter from one code to another, closed at the end.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // All of `in` converted, or nullopt.
  std::optional<std::string> convert(std::string_view in) {
    if (!ok()) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    char* outp = out;
    std::size_t outleft = sizeof out;
    if (iconv(cd_, &inp, &inleft, &outp, &outleft) == std::size_t(-1) || inleft != 0) return std::nullopt;
    // A stateful set's shift back to its initial state.
    if (iconv(cd_, nullptr, nullptr, &outp, &outleft) == std::size_t(-1)) return std::nullopt;
    return std::string(out, sizeof out - outleft);
  }

 private:
  iconv_t cd_;
};

std::string utf32le(char32_t cp) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((cp >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

std::string codeset_of_locale_name(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return "ANSI_X3.4-1968";
  return name.substr(dot + 1, name.find('@', dot) - dot - 1);
}

std::string locale_codeset() {
  const char* now = setlocale(LC_CTYPE, nullptr);
  const std::string before = now != nullptr ? now : "C";
  std::string codeset;
  if (setlocale(LC_CTYPE, "") != nullptr) {
    codeset = nl_langinfo(CODESET);
  } else {
    // Not installed here: the name still says which set the terminal speaks.
    std::string name;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = std::getenv(var);
      if (v != nullptr && *v != '\0') {
        name = v;
        break;
      }
    }
    codeset = codeset_of_locale_name(name);
  }
  setlocale(LC_CTYPE, before.c_str());
  return codeset;
}

bool is_utf8_codeset(const std::string& codeset) {
  std::string plain;
  for (char c : codeset)
    if (c != '-' && c != '_') plain += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return plain == "utf8";
}

char line_drawing_of(std::uint8_t b) { return b >= 0xB3 && b <= 0xDA ? line_drawing[b - 0xB3] : 0; }

char ascii_look_alike(std::uint8_t b) {
  if (b < 0x20) return look_alike_low[b];
  if (b == 0x7F) return '^';
  if (b >= 0x80) return b == 0xFF ? ' ' : look_alike_high[b - 0x80];
  return char(b);
}

GlyphForm glyph_form(std::uint8_t b, const AlternateCharset& acs, const SetEncoder& in_set) {
  const char32_t cp = cp437_code_point(b);
  if (cp < 0x80) return form_of(std::string(1, char(cp)));
  if (const char vt = line_drawing_of(b); vt != 0 && acs.usable && acs.map[std::size_t(vt)] != 0)
    return form_of(std::string(1, acs.map[std::size_t(vt)]), true);
  if (in_set) {
    // One byte only: a set of several bytes a character may show it in
    // two cells, which would shift the rest of the row.
    const std::string bytes = in_set(cp);
    if (bytes.size() == 1) return form_of(bytes);
  }
  return form_of(std::string(1, ascii_look_alike(b)));
}

GlyphTable glyph_table(const std::string& codeset, const AlternateCharset& acs) {
  GlyphTable table;
  if (is_utf8_codeset(codeset)) {
    for (int b = 0; b < 256; ++b) table[std::size_t(b)] = form_of(cp437_glyph(std::uint8_t(b)));
    return table;
  }
  Converter to_set(codeset.c_str(), "UTF-32LE");
  const SetEncoder encoder = [&](char32_t cp) { return to_set.convert(utf32le(cp)).value_or(""); };
  for (int b = 0; b < 256; ++b) table[std::size_t(b)] = glyph_form(std::uint8_t(b), acs, encoder);
  return table;
}

std::optional<KeyCharset> key_charset(const std::string& codeset) {
  if (is_utf8_codeset(codeset)) return std::nullopt;
  KeyCharset keys;
  Converter from_set("UTF-32LE", codeset.c_str());
  for (int i = 0; i < 128; ++i) {
    keys.high[std::size_t(i)] = -1;
    const auto got = from_set.convert(std::string(1, char(0x80 + i)));
    if (!got || got->size() != 4) continue;
    char32_t cp = 0;
    for (int k = 3; k >= 0; --k) cp = (cp << 8) | static_cast<unsigned char>((*got)[std::size_t(k)]);
    // The control characters 80h..9Fh of the ISO sets are no typed keys.
    if (cp < 0xA0) continue;
    if (const auto byte = cp437_from_unicode(cp)) keys.high[std::size_t(i)] = *byte;
  }
  return keys;
}

}  // namespace splarn::host
