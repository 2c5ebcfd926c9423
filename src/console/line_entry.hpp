// Keyboard line entry with its line editor.
#pragma once

#include <cstdint>

#include "host/io.hpp"
#include "host/keyboard.hpp"
#include "runtime/error.hpp"

namespace splarn {

void init_line_entry(host::KeySource* keys, host::ByteSource* redirected_input /* null: keys */);

// Reads one line (0 to 255 bytes) with the editor.  flags bit 2 set: the
// cursor stays where it was on the entry row at Enter.
ByteString read_console_line(std::string_view prompt, std::uint16_t flags);

}  // namespace splarn
