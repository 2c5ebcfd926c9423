// PC keyboard codes: the keys by name.
//
// A Key is a PC keyboard code: the scan code in the high byte and the
// character in the low byte (0 for keys without one), as the keyboard
// service of a PC delivers it.  The terminal key decoder (key_decoder.hpp)
// produces them, the keyboard watcher (keyboard.hpp) and the line editor
// tell them apart; this header is all any of them needs to name a key.
#pragma once

#include <cstdint>

#include "host/ascii.hpp"

namespace splarn::host {

using Key = std::uint16_t;

constexpr Key make_key(std::uint8_t scan, std::uint8_t ch) { return Key((scan << 8) | ch); }
constexpr std::uint8_t key_scan(Key k) { return std::uint8_t(k >> 8); }
constexpr std::uint8_t key_char(Key k) { return std::uint8_t(k & 0xFF); }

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

// The characters 224 and 240 that an enhanced keyboard puts beside the scan
// code of a grey key (the arrows, Home, End ... outside the number pad).
constexpr std::uint8_t grey_prefix = 0xE0;
constexpr std::uint8_t grey_prefix_f0 = 0xF0;

// F1..F12, n = 1..12.
constexpr Key f(int n) { return make_key(std::uint8_t(n <= 10 ? 0x3A + n : 0x85 + n - 11), 0); }
constexpr Key shift_f(int n) { return make_key(std::uint8_t(n <= 10 ? 0x53 + n : 0x87 + n - 11), 0); }
constexpr Key ctrl_f(int n) { return make_key(std::uint8_t(n <= 10 ? 0x5D + n : 0x89 + n - 11), 0); }
constexpr Key alt_f(int n) { return make_key(std::uint8_t(n <= 10 ? 0x67 + n : 0x8B + n - 11), 0); }
// Alt+digit, d = 0..9 (Alt+1 is 0x7800, Alt+0 is 0x8100).
constexpr Key alt_digit(int d) { return make_key(std::uint8_t(d == 0 ? 0x81 : 0x77 + d), 0); }

// The scan code of a letter key ('A'..'Z' or 'a'..'z'); 0 for other bytes.
constexpr std::uint8_t letter_scan(char letter) {
  // Scan codes of A..Z on the PC keyboard.
  constexpr std::uint8_t scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (letter >= 'a' && letter <= 'z') return scan[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return scan[letter - 'A'];
  return 0;
}
// Whether a scan code is a letter key's (the three letter rows Q..P, A..L,
// Z..M).
constexpr bool is_letter_scan(std::uint8_t scan) {
  for (char l = 'A'; l <= 'Z'; ++l)
    if (letter_scan(l) == scan) return true;
  return false;
}
// Alt+letter: the letter's scan code, char 0.
constexpr Key alt_letter(char letter) { return make_key(letter_scan(letter), 0); }
// Ctrl+letter: byte 1..26 with the letter's scan code.
constexpr Key ctrl_letter(char letter) {
  const char upper = ascii::upper(letter);
  return make_key(letter_scan(upper), std::uint8_t(upper - 'A' + 1));
}
}  // namespace keys

}  // namespace splarn::host
