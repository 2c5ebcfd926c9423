// Keyboard line entry with its line editor.
#pragma once

#include <cstdint>

#include "host/keyboard.hpp"
#include "runtime/error.hpp"

namespace splarn {

// The keyboard the editor reads (a KeySource), or standard input bytes when
// standard input is redirected.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Next byte, or -1 at the end of the input.
  virtual int read_byte() = 0;
};

void init_line_entry(host::KeySource* keys, ByteSource* redirected_input /* null: keys */);

// Reads one line (0 to 255 bytes) with the editor.  flags bit 2 set: the
// cursor stays where it was on the entry row at Enter.
ByteString read_console_line(std::string_view prompt, std::uint16_t flags);

}  // namespace splarn
