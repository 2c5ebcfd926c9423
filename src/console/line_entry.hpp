// Keyboard line entry with its line editor.
#pragma once

#include <cstdint>

#include "host/io.hpp"
#include "host/keyboard.hpp"
#include "runtime/error.hpp"

namespace splarn {

// Line entry reads the keyboard of the run (process.input.keys), or, when
// standard input is redirected, `redirected_input` (null: the keyboard).
void init_line_entry(host::ByteSource* redirected_input);

// Reads one line (0 to 255 bytes) with the editor.  flags bit 2 set: the
// cursor stays where it was on the entry row at Enter.
ByteString read_console_line(std::string_view prompt, std::uint16_t flags);

}  // namespace splarn
