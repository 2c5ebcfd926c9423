// Keyboard line entry: the keys (or redirected input's bytes) taken, the
// line editor's steps (line_editor.hpp, which change the entry and say what
// to draw) carried out on the console, the waits for a key.
//
// Invariant between keys: the console cursor stands on the cell that shows
// text[position], counted from where the entry began, row by row as the
// screen wraps; it is never left in the line-full column (the loop writes
// the byte under the position once more, which wraps, and steps back onto
// it).
//
// The echo goes to the display only, as glyphs (screen_glyph): never to a
// redirected standard output nor to the printer.  Only Enter sends the
// finished line there, once (echo_to_outputs).
//
// Keys come from the KeySource as PC keyboard codes; when standard input is
// redirected, bytes come from the ByteSource instead and are taken as typed
// characters: a CR is Enter.  With Linux line ends (host/line_ends.hpp) a
// LF is Enter too, and a LF right after the CR that ended a name belongs to
// that name's end.
#include "console/line_entry.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "console/console.hpp"
#include "console/line_editor.hpp"
#include "host/ascii.hpp"
#include "host/cp437.hpp"
#include "host/keys.hpp"
#include "host/line_ends.hpp"
#include "runtime/break.hpp"
#include "runtime/process.hpp"
#include "runtime/wait.hpp"

namespace splarn {

namespace {

using editor::Classified;
using editor::Draw;
using editor::Entry;
using editor::KeyClass;

// Cursor moves: k cells back, or forward by writing the bytes again.
void step_back(std::size_t cells) {
  for (std::size_t i = 0; i < cells; ++i) cursor_step_back();
}

void write_glyphs(std::string_view bytes) {
  for (unsigned char b : bytes) screen_glyph(b);
}

// Carries out the draws of an editor step on the console.
void render(const std::vector<Draw>& draws) {
  for (const Draw& d : draws) {
    switch (d.kind) {
      case Draw::Kind::back:
        step_back(d.cells);
        break;
      case Draw::Kind::glyphs:
        write_glyphs(d.bytes);
        break;
      case Draw::Kind::bell:
        bell();
        break;
      case Draw::Kind::key_line:
        toggle_key_line();
        break;
      case Draw::Kind::finish: {
        const int row = console.cells.cursor_row, column = console.cells.cursor_column;
        step_back(d.cells);
        write_glyphs(d.bytes);
        echo_to_outputs(d.bytes);
        set_cursor(row, column);
        break;
      }
      case Draw::Kind::brk:
        flush_display();
        end_on_break();
    }
  }
}

// One step of the editor, shown; true when the entry is finished.
bool act(Entry& e, Classified k) {
  editor::Step s = editor::step(std::move(e), k, console.printer_echo || console.stdout_redirected);
  e = std::move(s.entry);
  render(s.draws);
  return s.done;
}

// The pending group put into the text and shown.
void show_pending(Entry& e) {
  editor::Step s = editor::apply_pending(std::move(e));
  e = std::move(s.entry);
  render(s.draws);
}

// The cursor to the end of the text (before the end of redirected input).
void move_to_end(Entry& e) {
  write_glyphs(std::string_view(e.text).substr(e.position));
  e.position = e.text.size();
}

// The line-full fix: the byte under the position (a blank past the end)
// written once more, which wraps, and the cursor back onto it.  The editor
// itself knows nothing of where rows end.
void leave_line_full(const Entry& e) {
  if (console.cells.cursor_column <= host::screen_columns) return;
  screen_glyph(e.position < e.text.size() ? std::uint8_t(e.text[e.position]) : ' ');
  cursor_step_back();
}

// Waits for a key with the cursor shown; check_break runs while none is
// there.  A keyboard that can never deliver a key again ends the entry as
// the end of redirected input does.
host::Key wait_for_key(const Entry& e) {
  host::KeySource& keys = *process.input.keys;
  if (!keys.key_available()) {
    show_entry_cursor(e.insert ? host::CursorShape::half_block : host::CursorShape::underline);
    for (;;) {
      const std::uint64_t mark = keys.presses();
      statement();
      if (keys.key_available()) break;
      if (keys.ended()) raise_error(err::input_past_end);
      wait_step({.keys = &keys, .press_mark = mark});
    }
    end_entry_cursor();
  }
  return *keys.take_key();
}

void run_keyboard_editor(Entry& e) {
  for (;;) {
    leave_line_full(e);
    if (!process.input.keys->key_available()) show_pending(e);
    leave_line_full(e);
    refresh_display();
    const bool done = act(e, editor::classify_key(wait_for_key(e)));
    refresh_display();
    if (done) return;
  }
}

// A byte of redirected input as a typed character: NUL enters as 254.
Classified classify_input_byte(std::uint8_t b) {
  return b == 0 ? Classified{KeyClass::ordinary, 254} : editor::classify_byte(b);
}

// What the next byte of redirected input is to the editor, the line-end
// state kept: nullopt for a LF that only completes a CR LF.
std::optional<Classified> input_key(std::uint8_t b) {
  RedirectedEntry& input = redirected_entry();
  const bool after_cr = input.after_cr;
  input.after_cr = b == ascii::cr;
  if (b == ascii::lf && !after_cr) input.lone_lf = true;
  if (b == ascii::lf && host::linux_line_ends()) {
    if (after_cr) return std::nullopt;  // the rest of a CR LF
    return editor::classify_byte(ascii::cr);
  }
  return classify_input_byte(b);
}

bool is_enter(const Classified& k) { return k.kind == KeyClass::editing && k.code == editor::code::enter; }

// One byte of redirected input; a pipe with nothing in it yet is waited
// for as the keyboard editor waits for a key (the screen drawn, redirected
// output handed on, a break, a pause or the end of the run heard).  -1 at
// the end of the input.
int read_input_byte() {
  for (;;) {
    statement();
    const int b = console.entry.source->read_byte();
    if (b == host::ByteSource::not_ready) {
      const int fd = console.entry.source->wait_fd();
      wait_step(fd >= 0 ? host::WaitFor{.fd = fd, .events = POLLIN}
                        : host::WaitFor{.timeout_ms = host::wait_step_ms});
      continue;
    }
    return b < 0 ? -1 : b;
  }
}

// Types the name's converted characters still to be typed; true when one
// of them ended the entry (the rest wait for the next entry, as typed keys
// would).
bool type_held(Entry& e) {
  std::string& typed_ahead = redirected_entry().typed_ahead;
  while (!typed_ahead.empty()) {
    leave_line_full(e);
    const auto c = std::uint8_t(typed_ahead.front());
    typed_ahead.erase(0, 1);
    if (act(e, classify_input_byte(c))) return true;
  }
  return false;
}

// Redirected standard input: bytes taken as typed characters; the pending
// group waits for 16 bytes or an editing code.  A name written in UTF-8 is
// typed as its code page 437 characters (cp437_name_from_utf8): the bytes
// from its first one beyond ASCII to the name's end are read whole before
// any of them is typed, since only the whole name says how to take them.
// The bytes before it are ASCII, the same either way, and typed as they
// come.
void run_redirected_editor(Entry& e) {
  bool input_ended = false;
  for (;;) {
    if (type_held(e)) {
      refresh_display();
      return;
    }
    leave_line_full(e);
    const int b = input_ended ? -1 : read_input_byte();
    if (b < 0) {
      move_to_end(e);
      refresh_display();
      raise_error(err::input_past_end);
    }
    const std::optional<Classified> k = input_key(std::uint8_t(b));
    if (!k) continue;
    if (b >= 0x80) {
      std::string held(1, char(b));
      bool ended_by_enter = false;
      for (;;) {
        const int next = read_input_byte();
        if (next < 0) {
          input_ended = true;
          break;
        }
        const std::optional<Classified> nk = input_key(std::uint8_t(next));
        if (!nk) continue;
        if (is_enter(*nk)) {
          ended_by_enter = true;
          break;
        }
        held += char(next);
      }
      std::string& typed_ahead = redirected_entry().typed_ahead;
      typed_ahead = host::cp437_name_from_utf8(held);
      if (ended_by_enter) typed_ahead += char(ascii::cr);  // the name's end, typed after it
      continue;
    }
    const bool done = act(e, *k);
    refresh_display();
    if (done) return;
  }
}

}  // namespace

void init_line_entry(host::ByteSource* redirected_input) {
  RedirectedEntry& input = redirected_entry();
  input = RedirectedEntry{};
  input.source = redirected_input;
}

bool redirected_lone_line_feed() { return console.entry.lone_lf; }

ByteString read_console_line(std::string_view prompt, std::uint16_t flags) {
  for (unsigned char b : prompt) put_char(b);
  Entry e;
  if (console.entry.source != nullptr) run_redirected_editor(e);
  else run_keyboard_editor(e);
  if ((flags & entry_stay) == 0) put_char(13);
  else refresh_display();
  return e.text;
}

}  // namespace splarn
