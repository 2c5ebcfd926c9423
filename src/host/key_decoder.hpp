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
// after esc_timeout_ms without a byte that would continue it.  Sequences
// that are no keys are dropped whole, of any length: CSI forms, and OSC
// strings (ESC ]) up to their BEL or ESC \ (a terminal's reports).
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

// A control sequence longer than the decoder holds is dropped as it comes,
// piece by piece: what a drop leaves the next bytes in.
enum class SequenceTail : std::uint8_t {
  none,  // the next bytes start afresh
  csi,   // they go on with a CSI sequence: parameter bytes 30h-3Fh and
         // intermediate bytes 20h-2Fh up to its final byte 40h-7Eh, all
         // dropped (any other byte ends it and is decoded on its own)
  osc,   // they go on with an OSC string (ESC ]): dropped up to its
         // terminator, BEL or ESC \ (CAN and SUB cancel it; any other
         // control byte ends it and is decoded on its own)
};

struct Decoded {
  DecodeStatus status = DecodeStatus::incomplete;
  Key key = 0;
  std::size_t length = 0;
  SequenceTail tail = SequenceTail::none;  // after these bytes
  bool operator==(const Decoded&) const = default;
};

// `pending`: the bytes not yet decoded (empty: incomplete).  `idle_ms`: how
// long ago the last of them arrived.  A sequence still incomplete after
// esc_timeout_ms is resolved: a lone ESC becomes Esc, ESC O becomes Alt+O,
// any other unfinished escape gives Esc for its first byte and leaves the
// rest to be decoded again, an unfinished UTF-8 character is dropped.
// `charset`: the keys are typed in that single-byte set (charset.hpp)
// instead of UTF-8.  `tail`: what the last answer's bytes left `pending` in
// (its `tail`); a sequence of any length is dropped whole this way, without
// holding it, and none of it is ever typed.
struct KeyCharset;
Decoded decode_key(std::string_view pending, int idle_ms, const KeyCharset* charset = nullptr,
                   SequenceTail tail = SequenceTail::none);

}  // namespace splarn::host
