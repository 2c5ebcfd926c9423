// Terminal byte sequences to PC keyboard codes.  See key_decoder.hpp for the
// forms understood.  Nothing here keeps state: the caller holds the bytes
// that are not decoded yet and says how long the terminal has been quiet.
#include "host/key_decoder.hpp"

#include <array>

#include "host/ascii.hpp"
#include "host/charset.hpp"
#include "host/cp437.hpp"

namespace splarn::host {

namespace {

constexpr std::uint8_t esc_byte = 0x1B;
// Longer escape sequences than this are never keys; they are dropped.
constexpr std::size_t max_sequence = 32;

Decoded key_of(Key k, std::size_t length) { return {DecodeStatus::key, k, length}; }
Decoded drop_of(std::size_t length) { return {DecodeStatus::drop, 0, length}; }
Decoded incomplete() { return {DecodeStatus::incomplete, 0, 0}; }
// The first `length` bytes of a CSI sequence too long to hold: dropped, and
// the bytes after them dropped as its rest.
Decoded drop_csi_head(std::size_t length) { return {DecodeStatus::drop, 0, length, SequenceTail::csi}; }

// Modifier bits of the xterm parameter (parameter - 1).
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4;

enum class Nav { up, down, left, right, home, end, page_up, page_down, ins, del };

Key nav_key(Nav n, int mods) {
  // plain, Ctrl, Alt
  static constexpr std::array<std::array<Key, 3>, 10> table = {{
      {keys::up, keys::ctrl_up, keys::alt_up},
      {keys::down, keys::ctrl_down, keys::alt_down},
      {keys::left, keys::ctrl_left, keys::alt_left},
      {keys::right, keys::ctrl_right, keys::alt_right},
      {keys::home, keys::ctrl_home, keys::alt_home},
      {keys::end, keys::ctrl_end, keys::alt_end},
      {keys::page_up, keys::ctrl_page_up, keys::alt_page_up},
      {keys::page_down, keys::ctrl_page_down, keys::alt_page_down},
      {keys::ins, keys::ctrl_ins, keys::alt_ins},
      {keys::del, keys::ctrl_del, keys::alt_del},
  }};
  const auto& row = table[int(n)];
  if (mods & mod_ctrl) return row[1];
  if (mods & mod_alt) return row[2];
  return row[0];
}

Key function_key(int n, int mods) {
  if (mods & mod_ctrl) return keys::ctrl_f(n);
  if (mods & mod_alt) return keys::alt_f(n);
  if (mods & mod_shift) return keys::shift_f(n);
  return keys::f(n);
}

// A single control byte (below 32, or 127).
Key control_key(std::uint8_t b) {
  switch (b) {
    case 0x00: return keys::ctrl_2;
    case 0x08: case 0x7F: return keys::backspace;
    case 0x09: return keys::tab;
    case 0x0A: return keys::ctrl_j;
    case 0x0D: return keys::enter;
    case 0x1B: return keys::esc;
    case 0x1C: return make_key(0x2B, 0x1C);  // Ctrl+Backslash
    case 0x1D: return make_key(0x1B, 0x1D);  // Ctrl+]
    case 0x1E: return make_key(0x07, 0x1E);  // Ctrl+^ (Ctrl+6)
    case 0x1F: return make_key(0x0C, 0x1F);  // Ctrl+_ (Ctrl+-)
    default: return keys::ctrl_letter(char('A' + b - 1));
  }
}

// The keys of the form CSI n ~ (and rxvt's n ^, n $, n @); 0: none.
Key tilde_key(int n, int mods) {
  switch (n) {
    case 1: case 7: return nav_key(Nav::home, mods);
    case 2: return nav_key(Nav::ins, mods);
    case 3: return nav_key(Nav::del, mods);
    case 4: case 8: return nav_key(Nav::end, mods);
    case 5: return nav_key(Nav::page_up, mods);
    case 6: return nav_key(Nav::page_down, mods);
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11, mods);
    case 23: case 24: return function_key(n - 12, mods);
    // rxvt: Shift+F3 .. Shift+F10.
    case 25: case 26: return keys::shift_f(n - 22);
    case 28: case 29: return keys::shift_f(n - 23);
    case 31: case 32: case 33: case 34: return keys::shift_f(n - 24);
    default: return 0;
  }
}

// The final byte of a CSI or SS3 form with its number and modifiers.
Key final_key(std::uint8_t final, int mods) {
  switch (final) {
    case 'A': return nav_key(Nav::up, mods);
    case 'B': return nav_key(Nav::down, mods);
    case 'C': return nav_key(Nav::right, mods);
    case 'D': return nav_key(Nav::left, mods);
    case 'H': return nav_key(Nav::home, mods);
    case 'F': return nav_key(Nav::end, mods);
    case 'P': return function_key(1, mods);
    case 'Q': return function_key(2, mods);
    case 'R': return function_key(3, mods);
    case 'S': return function_key(4, mods);
    default: return 0;
  }
}

Decoded decode_csi(std::string_view p, int idle_ms) {
  // p starts with ESC [.
  if (p.size() < 3) return idle_ms >= esc_timeout_ms ? key_of(keys::esc, 1) : incomplete();
  // Linux console F1..F5: ESC [ [ A..E.
  if (p[2] == '[') {
    if (p.size() < 4) return idle_ms >= esc_timeout_ms ? key_of(keys::esc, 1) : incomplete();
    std::uint8_t c = std::uint8_t(p[3]);
    if (c >= 'A' && c <= 'E') return key_of(keys::f(c - 'A' + 1), 4);
    // A control byte cuts it short and stays for the next key.
    return drop_of(c < 0x20 || c == 0x7F ? 3 : 4);
  }
  std::array<int, 4> params{};
  std::size_t count = 0;
  int value = -1;  // -1: parameter not given
  bool private_form = false;
  std::size_t i = 2;
  for (; i < p.size(); ++i) {
    std::uint8_t c = std::uint8_t(p[i]);
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) value = 9999;
    } else if (c == ';' || c == ':') {
      if (count < params.size()) params[count] = value;
      ++count;
      value = -1;
    } else if (c >= 0x3C && c <= 0x3F) {
      private_form = true;
    } else {
      break;
    }
    if (i + 1 >= max_sequence) return drop_csi_head(i + 1);
  }
  if (i == p.size()) return idle_ms >= esc_timeout_ms ? key_of(keys::esc, 1) : incomplete();
  std::uint8_t final = std::uint8_t(p[i]);
  bool rxvt_suffix = final == '$' || final == '^' || final == '@';
  if (!(final >= 0x40 && final <= 0x7E) && !rxvt_suffix) {
    // Intermediate bytes: skip to the final byte, then drop the whole form.
    while (i < p.size() && std::uint8_t(p[i]) >= 0x20 && std::uint8_t(p[i]) <= 0x2F) {
      ++i;
      if (i >= max_sequence) return drop_csi_head(i);
    }
    if (i == p.size()) return idle_ms >= esc_timeout_ms ? key_of(keys::esc, 1) : incomplete();
    std::uint8_t c = std::uint8_t(p[i]);
    return drop_of(c >= 0x40 && c <= 0x7E ? i + 1 : i);
  }
  if (count < params.size()) params[count] = value;
  ++count;
  std::size_t length = i + 1;
  if (private_form) return drop_of(length);
  int number = params[0];
  int mods = 0;
  if (count >= 2 && params[1] > 1) mods = (params[1] - 1) & 7;
  if (final == '~' || rxvt_suffix) {
    if (final == '^') mods |= mod_ctrl;
    if (final == '$') mods |= mod_shift;
    if (final == '@') mods |= mod_ctrl | mod_shift;
    Key k = tilde_key(number, mods);
    return k ? key_of(k, length) : drop_of(length);
  }
  if (final == 'Z') return key_of(keys::shift_tab, length);
  // rxvt Shift+arrows: the arrow itself.
  if (final >= 'a' && final <= 'd') {
    static constexpr std::array<Nav, 4> arrows = {Nav::up, Nav::down, Nav::right, Nav::left};
    return key_of(nav_key(arrows[final - 'a'], 0), length);
  }
  Key k = final_key(final, mods);
  return k ? key_of(k, length) : drop_of(length);
}

Decoded decode_ss3(std::string_view p, int idle_ms) {
  // p starts with ESC O.  Alone after the time-out it was Alt+O.
  std::size_t i = 2;
  int mods = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
    mods = p[i] - '0' > 1 ? ((p[i] - '0' - 1) & 7) : 0;
    ++i;
    if (i >= 4) break;
  }
  if (i >= p.size()) {
    if (idle_ms < esc_timeout_ms) return incomplete();
    return i == 2 ? key_of(keys::alt_letter('O'), 2) : key_of(keys::esc, 1);
  }
  std::uint8_t c = std::uint8_t(p[i]);
  // A control byte cuts the sequence short and stays for the next key (the
  // ESC of the next sequence, an Enter): ESC O alone was Alt+O, ESC O with
  // digits is dropped.
  if (c < 0x20 || c == 0x7F) return i == 2 ? key_of(keys::alt_letter('O'), 2) : drop_of(i);
  std::size_t length = i + 1;
  if (Key k = final_key(c, mods)) return key_of(k, length);
  // rxvt Ctrl+arrows.
  switch (c) {
    case 'a': return key_of(keys::ctrl_up, length);
    case 'b': return key_of(keys::ctrl_down, length);
    case 'c': return key_of(keys::ctrl_right, length);
    case 'd': return key_of(keys::ctrl_left, length);
    case 'M': return key_of(keys::enter, length);  // keypad Enter
    default: break;
  }
  // Keypad characters in application mode: ESC O j..y.
  if (c >= 'j' && c <= 'y') {
    static constexpr char keypad[] = "*+,-./0123456789";
    char ch = keypad[c - 'j'];
    return key_of(make_key(0, std::uint8_t(ch)), length);
  }
  return drop_of(length);
}

// The bytes of an OSC string from `from` on: how many of them belong to it
// and whether it ended there.  0 when the first of them already ends it
// without being its own (another control byte), or is an ESC whose next
// byte is not there yet (`open_esc`).
struct StringScan {
  std::size_t length = 0;
  bool ended = false;
  bool open_esc = false;
};
StringScan scan_string(std::string_view p, std::size_t from, std::size_t limit) {
  std::size_t i = from;
  for (; i < p.size() && i < limit; ++i) {
    const std::uint8_t b = std::uint8_t(p[i]);
    if (b == 0x07 || b == 0x18 || b == 0x1A) return {i + 1 - from, true, false};  // BEL; CAN, SUB
    if (b == esc_byte) {
      if (i + 1 == p.size()) return {i - from, false, true};
      if (p[i + 1] == '\\') return {i + 2 - from, true, false};  // ESC \ (ST)
      return {i - from, true, false};  // the next sequence begins
    }
    if (b < 0x20 || b == 0x7F) return {i - from, true, false};
  }
  return {i - from, false, false};
}

// ESC ] and the string after it, up to its terminator.  The string is held
// until it ends or max_sequence bytes have come; then those are dropped
// and the rest is dropped as it comes (SequenceTail::osc).
Decoded decode_osc(std::string_view p, int idle_ms) {
  const StringScan s = scan_string(p, 2, max_sequence);
  const std::size_t length = 2 + s.length;
  if (s.ended) return drop_of(length);
  if (length >= max_sequence) return {DecodeStatus::drop, 0, length, SequenceTail::osc};
  if (idle_ms < esc_timeout_ms) return incomplete();
  // Broken off (the terminal went quiet): what came is dropped.  A lone
  // ESC ] was the Esc key and a bracket.
  if (length == 2 && !s.open_esc) return key_of(keys::esc, 1);
  return drop_of(length);
}

Decoded decode_escape(std::string_view p, int idle_ms) {
  if (p.size() == 1) return idle_ms >= esc_timeout_ms ? key_of(keys::esc, 1) : incomplete();
  std::uint8_t c = std::uint8_t(p[1]);
  if (c == '[') return decode_csi(p, idle_ms);
  if (c == ']') return decode_osc(p, idle_ms);
  if (c == 'O') return decode_ss3(p, idle_ms);
  // Alt with a key: the terminal sends ESC before it.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return key_of(keys::alt_letter(char(c)), 2);
  if (c >= '0' && c <= '9') return key_of(keys::alt_digit(c - '0'), 2);
  if (c == '-') return key_of(keys::alt_minus, 2);
  if (c == '=') return key_of(keys::alt_equals, 2);
  if (c == 0x7F || c == 0x08) return key_of(make_key(0x0E, 0), 2);  // Alt+Backspace
  // Anything else: the ESC was the Esc key on its own.
  return key_of(keys::esc, 1);
}

Decoded decode_utf8(std::string_view p, int idle_ms) {
  std::uint8_t b0 = std::uint8_t(p[0]);
  const Utf8Lead lead = utf8_lead(b0);
  const std::size_t need = lead.length;
  if (need == 0) return drop_of(1);
  char32_t cp = b0 & (0x7F >> need);
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= p.size()) return idle_ms >= esc_timeout_ms ? drop_of(i) : incomplete();
    std::uint8_t c = std::uint8_t(p[i]);
    const std::uint8_t lo = i == 1 ? lead.second_lo : 0x80, hi = i == 1 ? lead.second_hi : 0xBF;
    if (c < lo || c > hi) return drop_of(i);
    cp = (cp << 6) | (c & 0x3F);
  }
  auto b = cp437_from_unicode(cp);
  if (!b) return drop_of(need);
  return key_of(make_key(0, *b), need);
}

// The rest of a CSI sequence whose head was dropped: its parameter and
// intermediate bytes and its final byte.  Length 0 when the first byte is
// none of them.
Decoded csi_rest(std::string_view p) {
  std::size_t i = 0;
  while (i < p.size() && std::uint8_t(p[i]) >= 0x20 && std::uint8_t(p[i]) <= 0x3F) ++i;
  if (i == p.size()) return drop_csi_head(i);  // it goes on
  const std::uint8_t c = std::uint8_t(p[i]);
  return drop_of(c >= 0x40 && c <= 0x7E ? i + 1 : i);
}

Decoded decode_fresh(std::string_view pending, int idle_ms, const KeyCharset* charset) {
  if (pending.empty()) return incomplete();
  std::uint8_t b0 = std::uint8_t(pending[0]);
  if (b0 == esc_byte) return decode_escape(pending, idle_ms);
  if (b0 < 0x20 || b0 == 0x7F) return key_of(control_key(b0), 1);
  if (b0 < 0x80) return key_of(make_key(0, b0), 1);
  if (charset != nullptr) {
    const int byte = charset->high[b0 - 0x80];
    return byte < 0 ? drop_of(1) : key_of(make_key(0, std::uint8_t(byte)), 1);
  }
  return decode_utf8(pending, idle_ms);
}

}  // namespace

Decoded decode_key(std::string_view pending, int idle_ms, const KeyCharset* charset, SequenceTail tail) {
  if (pending.empty()) return incomplete();
  if (tail == SequenceTail::csi) {
    const Decoded rest = csi_rest(pending);
    if (rest.length > 0) return rest;
  }
  if (tail == SequenceTail::osc) {
    const StringScan s = scan_string(pending, 0, pending.size());
    if (s.ended && s.length > 0) return drop_of(s.length);
    if (s.open_esc && s.length == 0) {
      // An ESC last: the end (ESC \) or the next sequence; told by the
      // next byte, or by the quiet (then the string was broken off).
      if (idle_ms < esc_timeout_ms) return incomplete();
    } else if (!s.ended) {
      return {DecodeStatus::drop, 0, s.length, SequenceTail::osc};
    }
    if (s.length > 0) return {DecodeStatus::drop, 0, s.length, SequenceTail::osc};
  }
  return decode_fresh(pending, idle_ms, charset);
}

}  // namespace splarn::host
