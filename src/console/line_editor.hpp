// The line editor as a pure step: from the entry and one classified key to
// the entry after it and the draws that show the difference on the screen.
// Nothing here touches the console or the keyboard: line_entry.cpp takes
// the keys, carries the draws out (render) and keeps the line-full fix,
// which depends on where the screen's rows end.
//
// Model: one Entry per read (text of at most 255 bytes, the position, insert
// mode, the pending group of at most 16 ordinary bytes).  Between steps the
// screen's cursor stands on the cell that shows text[position], counted
// from where the entry began, row by row as the screen wraps; every draw is
// relative to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/keys.hpp"
#include "runtime/error.hpp"

namespace splarn::editor {

constexpr std::size_t max_text = 255;
constexpr std::size_t max_group = 16;

// What a key is to the editor.
enum class KeyClass : std::uint8_t { ordinary, editing, function, beep, ignored };

struct Classified {
  KeyClass kind = KeyClass::ignored;
  std::uint8_t code = 0;  // the byte (ordinary) or the editing code
  bool operator==(const Classified&) const = default;
};

// Editing codes (the bytes the keys translate to).
namespace code {
constexpr std::uint8_t word_left = 2, brk = 3, cut = 5, word_right = 6, bell = 7,
                       backspace = 8, tab = 9, nothing = 10, home = 11, bell_12 = 12,
                       enter = 13, end = 14, insert = 18, key_line = 20, erase = 21,
                       bell_26 = 26, right = 28, left = 29, up = 30, down = 31, del = 127;
}

// A typed byte (a character of redirected input too).
Classified classify_byte(std::uint8_t b);
// A key of the keyboard.
Classified classify_key(host::Key k);

struct Entry {
  ByteString text;
  std::size_t position = 0;
  bool insert = false;
  std::array<std::uint8_t, max_group> pending{};
  std::size_t pending_count = 0;
  bool operator==(const Entry&) const = default;
};

// One change of the screen, relative to the cursor.
struct Draw {
  enum class Kind : std::uint8_t {
    back,      // `cells` cells back
    glyphs,    // `bytes` written as glyphs from the cursor on
    bell,      // the bell
    key_line,  // the key-label line switched
    finish,    // Enter: `cells` back, `bytes` written and sent to the outputs, the cursor put back where it stood
    brk,       // Ctrl+Break: the screen drawn, then the break
  };
  Kind kind = Kind::back;
  std::size_t cells = 0;
  ByteString bytes;
  bool operator==(const Draw&) const = default;
};

struct Step {
  Entry entry;
  std::vector<Draw> draws;
  bool done = false;  // Enter finished the entry
};

// The entry after key `k`.  `whole_line`: Enter writes the whole text
// again, since the finished line goes to the printer or a redirected
// output too; otherwise only the text from the position on.
Step step(Entry e, Classified k, bool whole_line);
// The pending group put into the text (refused whole, with the bell, past
// 255 bytes): done before a wait for a key, so what was typed is seen.
Step apply_pending(Entry e);

}  // namespace splarn::editor
