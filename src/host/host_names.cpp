// Host names seen from the program (see host_names.hpp for the rules).
//
// Everything here is a pure function of the names it is given; the
// directory listing itself is the drive model's (drives.cpp).
#include "host/host_names.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "host/ascii.hpp"
#include "host/cp437.hpp"

namespace splarn::host {

namespace {

constexpr char32_t invalid = 0xFFFFFFFF;
constexpr char32_t nbsp = 0x00A0;

// The character a name byte stands for toward the host.
char32_t char_of_byte(std::uint8_t b) {
  if (b < 0x80) return b;
  if (b == 0xFF) return nbsp;
  return cp437_code_point(b);
}

// The name byte of a host character, or nullopt; only exact round trips
// count (a look-alike the keyboard accepts is another name here).
std::optional<std::uint8_t> byte_of_char(char32_t cp) {
  if (cp < 0x80) return std::uint8_t(cp);
  auto b = cp437_from_unicode(cp);
  if (!b || *b < 0x80 || char_of_byte(*b) != cp) return std::nullopt;
  return b;
}

// The characters of a host name; a byte that does not begin a well-formed
// sequence (overlong forms and surrogates included) is one `invalid`.
std::u32string decode(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = std::uint8_t(s[i]);
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = more >= 0;
    for (int k = 1; ok && k <= more; ++k) {
      if (i + std::size_t(k) >= s.size()) {
        ok = false;
        break;
      }
      const auto c = std::uint8_t(s[i + std::size_t(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out += invalid;
      ++i;
      continue;
    }
    out += cp;
    i += std::size_t(more) + 1;
  }
  return out;
}

// Upper case of a character in the Unicode form, for the scripts that
// names on a code page 437 system are written in: Latin (with its first
// extension), Greek and Cyrillic.
char32_t upper_char(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return c - 32;
  if (c == 0x00FF) return 0x0178;
  if (c >= 0x0100 && c <= 0x017F) {
    const bool odd_lower = (c <= 0x0137) || (c >= 0x014A && c <= 0x0177);
    const bool even_lower = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
    if (odd_lower && (c & 1)) return c - 1;
    if (even_lower && !(c & 1)) return c - 1;
    return c;
  }
  if (c == 0x03C2) return 0x03A3;  // final sigma
  if (c >= 0x03B1 && c <= 0x03C9) return c - 32;
  if (c >= 0x0430 && c <= 0x044F) return c - 32;
  if (c >= 0x0450 && c <= 0x045F) return c - 80;
  return c;
}

std::u32string folded(std::u32string s) {
  for (char32_t& c : s) c = upper_char(c);
  return s;
}

std::u32string chars_of_name(std::string_view cp437) {
  std::u32string s;
  for (char b : cp437) s += char_of_byte(std::uint8_t(b));
  return s;
}

bool refused(std::uint8_t b) { return is_refused_name_byte(b) || b == '*' || b == '?'; }

// The byte an alias takes for a host character, or nullopt when the
// character has no place in an alias.
std::optional<std::uint8_t> alias_byte(char32_t c) {
  if (c == invalid || c == ' ' || c == '.') return std::nullopt;
  auto b = byte_of_char(c);
  if (!b || refused(*b)) return std::nullopt;
  if (auto u = byte_of_char(upper_char(c))) return u;
  return b;
}

std::string alias_bytes(std::u32string_view chars, std::size_t limit) {
  std::string out;
  for (char32_t c : chars) {
    if (out.size() == limit) break;
    if (auto b = alias_byte(c)) out += char(*b);
  }
  return out;
}

std::string make_alias(const std::string& base, const std::string& ext, unsigned number) {
  const std::string digits = std::to_string(number);
  const std::size_t room = digits.size() >= 7 ? 0 : 7 - digits.size();
  std::string a = base.substr(0, std::min<std::size_t>(room, 6)) + "~" + digits;
  if (!ext.empty()) a += "." + ext;
  return a;
}

}  // namespace

std::string utf8_from_name(std::string_view cp437) {
  std::string s;
  for (char b : cp437) append_utf8(s, char_of_byte(std::uint8_t(b)));
  return s;
}

std::optional<std::string> name_from_utf8(std::string_view utf8) {
  std::string out;
  for (char32_t c : decode(utf8)) {
    if (c == invalid) return std::nullopt;
    auto b = byte_of_char(c);
    if (!b) return std::nullopt;
    out += char(*b);
  }
  return out;
}

bool same_name_folded(std::string_view a, std::string_view b) {
  return folded(chars_of_name(a)) == folded(chars_of_name(b));
}

bool host_name_matches(std::string_view host_name, std::string_view cp437) {
  std::u32string h = decode(host_name);
  if (std::find(h.begin(), h.end(), invalid) != h.end()) return false;
  return folded(std::move(h)) == folded(chars_of_name(cp437));
}

std::string upper_name(std::string_view cp437) {
  std::string out;
  for (char b : cp437) {
    auto u = byte_of_char(upper_char(char_of_byte(std::uint8_t(b))));
    out += u ? char(*u) : b;
  }
  return out;
}

bool is_refused_name_byte(std::uint8_t b) { return b < 0x20 || std::strchr("\"+,:;<=>[]|", b) != nullptr; }

bool is_valid_short_name(std::string_view n) {
  if (n.empty() || n.front() == '.') return false;
  for (char b : n)
    if (refused(std::uint8_t(b))) return false;
  const std::size_t dot = n.find('.');
  if (dot == std::string_view::npos) return n.size() <= 8;
  const std::string_view ext = n.substr(dot + 1);
  return dot <= 8 && !ext.empty() && ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

void fix_aliases(AliasTable& table, std::vector<std::string> host_names) {
  std::sort(host_names.begin(), host_names.end());
  std::vector<const std::string*> long_names;
  for (const std::string& h : host_names) {
    if (h == "." || h == ".." || table.alias_of.count(h)) continue;
    auto name = name_from_utf8(h);
    if (name && is_valid_short_name(*name)) table.taken.insert(folded(chars_of_name(*name)));
    else long_names.push_back(&h);
  }
  for (const std::string* h : long_names) {
    const std::u32string chars = decode(*h);
    // The last period parts base from extension, unless it is the first
    // character (".profile" is all base).
    std::size_t dot = chars.rfind(U'.');
    if (dot == 0) dot = std::u32string::npos;
    const std::u32string_view all(chars);
    const std::string base = alias_bytes(all.substr(0, dot), 6);
    const std::string ext = dot == std::u32string::npos ? std::string() : alias_bytes(all.substr(dot + 1), 3);
    for (unsigned n = 1;; ++n) {
      std::string a = make_alias(base, ext, n);
      if (table.taken.insert(folded(chars_of_name(a))).second) {
        table.alias_of.emplace(*h, std::move(a));
        break;
      }
    }
  }
}

const std::string* host_name_of_alias(const AliasTable& table, std::string_view alias) {
  const std::u32string key = folded(chars_of_name(alias));
  if (!table.taken.count(key)) return nullptr;
  for (const auto& [host_name, a] : table.alias_of)
    if (folded(chars_of_name(a)) == key) return &host_name;
  return nullptr;
}

std::vector<AliasEntry> aliases_of(std::vector<std::string> host_names) {
  AliasTable table;
  fix_aliases(table, std::move(host_names));
  std::vector<AliasEntry> out;
  for (auto& [host_name, alias] : table.alias_of) out.push_back({host_name, alias});
  return out;
}

}  // namespace splarn::host
