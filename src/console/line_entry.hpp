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

// The bits of read_console_line's flags.  The program always sets
// entry_base; with entry_stay as well, Enter leaves the cursor where it was
// on the entry row instead of moving to the start of the next row.
enum EntryFlags : std::uint16_t {
  entry_base = 1,  // not examined
  entry_stay = 2,
};

// Whether redirected standard input brought a LF without a CR before it
// (a names file written with Linux line ends, whose names never end).
bool redirected_lone_line_feed();

// Reads one line (0 to 255 bytes) with the editor.
ByteString read_console_line(std::string_view prompt, std::uint16_t flags);

}  // namespace splarn
