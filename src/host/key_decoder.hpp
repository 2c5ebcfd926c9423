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
// characters (or those of the locale's single-byte set) as their code page
// 437 byte.  A lone ESC is the Esc key only
// after esc_timeout_ms without a byte that would continue it.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/keyboard.hpp"
#include "host/keys.hpp"

namespace splarn::host {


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
// `charset`: the keys are typed in that single-byte set (charset.hpp)
// instead of UTF-8.
struct KeyCharset;
Decoded decode_key(std::string_view pending, int idle_ms, const KeyCharset* charset = nullptr);

}  // namespace splarn::host
