// Terminal bytes to PC keyboard codes.
//
// decode_key is a pure function: it looks at the bytes not yet decoded and at
// how long ago the last of them arrived, and says whether they start a key
// (and how many bytes it took), are the start of a sequence still arriving,
// or are to be dropped.  It never reads anything by itself.
//
// Forms understood: xterm CSI and SS3 sequences with the modifier parameter
// (ESC [ 1 ; 5 D, ESC [ 15 ; 2 ~), the rxvt variants (ESC [ 2 ^, ESC [ 11 $,
// ESC O d), the Linux console's ESC [ [ A..E, ESC followed by a letter or a
// digit as Alt with it, control bytes as the Ctrl+letter keys, and UTF-8
// characters as their code page 437 byte.  A lone ESC is the Esc key only
// after esc_timeout_ms without a byte that would continue it.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/keyboard.hpp"

namespace splarn::host {

// PC keyboard codes (scan << 8 | char) as the keyboard service gives them.
namespace keys {
constexpr Key enter = 0x1C0D;
constexpr Key ctrl_enter = 0x1C0A;  // also Ctrl+J (line feed)
constexpr Key ctrl_j = 0x240A;
constexpr Key esc = 0x011B;
constexpr Key backspace = 0x0E08;
constexpr Key tab = 0x0F09;
constexpr Key shift_tab = 0x0F00;
constexpr Key up = 0x4800;
constexpr Key down = 0x5000;
constexpr Key left = 0x4B00;
constexpr Key right = 0x4D00;
constexpr Key home = 0x4700;
constexpr Key end = 0x4F00;
constexpr Key page_up = 0x4900;
constexpr Key page_down = 0x5100;
constexpr Key ins = 0x5200;
constexpr Key del = 0x5300;
constexpr Key ctrl_left = 0x7300;
constexpr Key ctrl_right = 0x7400;
constexpr Key ctrl_end = 0x7500;
constexpr Key ctrl_page_down = 0x7600;
constexpr Key ctrl_home = 0x7700;
constexpr Key ctrl_page_up = 0x8400;
constexpr Key ctrl_up = 0x8D00;
constexpr Key ctrl_down = 0x9100;
constexpr Key ctrl_ins = 0x9200;
constexpr Key ctrl_del = 0x9300;
constexpr Key alt_home = 0x9700;
constexpr Key alt_up = 0x9800;
constexpr Key alt_page_up = 0x9900;
constexpr Key alt_left = 0x9B00;
constexpr Key alt_right = 0x9D00;
constexpr Key alt_end = 0x9F00;
constexpr Key alt_down = 0xA000;
constexpr Key alt_page_down = 0xA100;
constexpr Key alt_ins = 0xA200;
constexpr Key alt_del = 0xA300;
constexpr Key ctrl_prtsc = 0x7200;
constexpr Key ctrl_2 = 0x0300;  // Ctrl+@ / Ctrl+Space: byte 0
constexpr Key ctrl_c = 0x2E03;  // the break combination on a terminal
constexpr Key ctrl_s = 0x1F13;  // the pause combination on a terminal
constexpr Key ctrl_p = 0x1910;  // Ctrl+PrtSc on a terminal
constexpr Key ctrl_z = 0x2C1A;  // suspends the program on a terminal
constexpr Key alt_minus = 0x8200;
constexpr Key alt_equals = 0x8300;

// F1..F12, n = 1..12.
constexpr Key f(int n) { return make_key(std::uint8_t(n <= 10 ? 0x3A + n : 0x85 + n - 11), 0); }
constexpr Key shift_f(int n) { return make_key(std::uint8_t(n <= 10 ? 0x53 + n : 0x87 + n - 11), 0); }
constexpr Key ctrl_f(int n) { return make_key(std::uint8_t(n <= 10 ? 0x5D + n : 0x89 + n - 11), 0); }
constexpr Key alt_f(int n) { return make_key(std::uint8_t(n <= 10 ? 0x67 + n : 0x8B + n - 11), 0); }
// Alt+digit, d = 0..9 (Alt+1 is 0x7800, Alt+0 is 0x8100).
constexpr Key alt_digit(int d) { return make_key(std::uint8_t(d == 0 ? 0x81 : 0x77 + d), 0); }

// The scan code of a letter key ('A'..'Z' or 'a'..'z'); 0 for other bytes.
std::uint8_t letter_scan(char letter);
// Alt+letter: the letter's scan code, char 0.
Key alt_letter(char letter);
// Ctrl+letter: byte 1..26 with the letter's scan code.
Key ctrl_letter(char letter);
}  // namespace keys

constexpr int esc_timeout_ms = 50;

enum class DecodeStatus : std::uint8_t {
  key,         // `key` is a key; `length` bytes were used
  incomplete,  // more bytes may come; look again when one does or time passes
  drop,        // `length` bytes mean nothing here; discard them
};

struct Decoded {
  DecodeStatus status = DecodeStatus::incomplete;
  Key key = 0;
  std::size_t length = 0;
  bool operator==(const Decoded&) const = default;
};

// `pending`: the bytes not yet decoded (empty: incomplete).  `idle_ms`: how
// long ago the last of them arrived.  A sequence still incomplete after
// esc_timeout_ms is resolved: a lone ESC becomes Esc, ESC O becomes Alt+O,
// any other unfinished escape gives Esc for its first byte and leaves the
// rest to be decoded again, an unfinished UTF-8 character is dropped.
Decoded decode_key(std::string_view pending, int idle_ms);

}  // namespace splarn::host
