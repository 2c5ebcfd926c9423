// Keyboard line entry with its line editor.
//
// Model: one Entry per call (text of at most 255 bytes, the position, insert
// mode, the pending group of at most 16 ordinary bytes).  Invariant between
// keys: the console cursor stands on the cell that shows text[position],
// counted from where the entry began, row by row as the screen wraps; it is
// never left in the line-full column (the loop writes the byte under the
// position once more, which wraps, and steps back onto it).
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

#include "console/console.hpp"
#include "host/ascii.hpp"
#include "host/keys.hpp"
#include "host/line_ends.hpp"
#include "runtime/break.hpp"
#include "runtime/process.hpp"
#include "runtime/wait.hpp"

namespace splarn {

namespace {

host::ByteSource* entry_input = nullptr;
// Redirected input: the last byte taken was a CR (across entries), and a LF
// came without a CR before it.
bool input_after_cr = false;
bool input_lone_lf = false;

constexpr std::size_t max_text = 255;
constexpr std::size_t max_group = 16;

// What a key is to the editor.
enum class KeyClass : std::uint8_t { ordinary, editing, function, beep, ignored };

struct Classified {
  KeyClass kind = KeyClass::ignored;
  std::uint8_t code = 0;  // the byte (ordinary) or the editing code
};

// Editing codes (the bytes the keys translate to).
namespace code {
constexpr std::uint8_t word_left = 2, brk = 3, cut = 5, word_right = 6, bell = 7,
                       backspace = 8, tab = 9, nothing = 10, home = 11, bell_12 = 12,
                       enter = 13, end = 14, insert = 18, key_line = 20, erase = 21,
                       bell_26 = 26, right = 28, left = 29, up = 30, down = 31, del = 127;
}

// Typed bytes 0..31: the editing code, or 0 for an ordinary byte.
constexpr std::array<std::uint8_t, 32> control_codes = {
    /*0*/ 0, 0, code::word_left, code::brk, 0, code::cut, code::word_right, code::bell,
    /*8*/ code::backspace, code::tab, code::nothing, code::home, code::bell_12, code::enter,
    code::end, 0,
    /*16*/ 0, 0, code::insert, 0, code::key_line, code::erase, 0, 0,
    /*24*/ 0, 0, 0, code::erase, code::right, code::left, code::up, code::down};

// Keys that switch insert mode off before their action.
bool ends_insert(std::uint8_t c) {
  switch (c) {
    case code::word_left: case code::brk: case code::cut: case code::word_right:
    case code::nothing: case code::home: case code::enter: case code::end:
    case code::erase: case code::right: case code::left:
      return true;
    default:
      return false;
  }
}

Classified classify_byte(std::uint8_t b) {
  if (b < 32 && control_codes[b] != 0) return {KeyClass::editing, control_codes[b]};
  return {KeyClass::ordinary, b};
}

// The scan code of a named key.
constexpr std::uint8_t scan_of(host::Key k) { return host::key_scan(k); }

// Keys without a character: by scan code.
Classified classify_scan(std::uint8_t scan) {
  namespace keys = host::keys;
  switch (scan) {
    case scan_of(keys::left): return {KeyClass::editing, code::left};
    case scan_of(keys::right): return {KeyClass::editing, code::right};
    case scan_of(keys::up): return {KeyClass::editing, code::up};
    case scan_of(keys::down): return {KeyClass::editing, code::down};
    case scan_of(keys::home): return {KeyClass::editing, code::home};
    case scan_of(keys::end): return {KeyClass::editing, code::end};
    case scan_of(keys::ins): return {KeyClass::editing, code::insert};
    case scan_of(keys::del): return {KeyClass::editing, code::del};
    case scan_of(keys::ctrl_left): return {KeyClass::editing, code::word_left};
    case scan_of(keys::ctrl_right): return {KeyClass::editing, code::word_right};
    case scan_of(keys::ctrl_end): return {KeyClass::editing, code::cut};
    case scan_of(keys::ctrl_page_down): return {KeyClass::editing, code::bell_26};
    case scan_of(keys::ctrl_home): return {KeyClass::editing, code::bell_12};
    case scan_of(keys::f(11)): case scan_of(keys::f(12)):
      return {KeyClass::function, 0};
    case scan_of(keys::ctrl_2):
    case scan_of(keys::shift_tab):
    case scan_of(keys::page_up): case scan_of(keys::page_down):
    case scan_of(keys::ctrl_prtsc):
    case scan_of(keys::ctrl_page_up):
      return {KeyClass::beep, 0};
    default:
      break;
  }
  const auto within = [scan](host::Key first, host::Key last) { return scan >= scan_of(first) && scan <= scan_of(last); };
  if (within(keys::f(1), keys::f(10))) return {KeyClass::function, 0};
  // Shift+F1 .. Alt+F10, then Shift+F11 .. Alt+F12: each block in one run.
  if (within(keys::shift_f(1), keys::alt_f(10)) || within(keys::shift_f(11), keys::alt_f(12)))
    return {KeyClass::beep, 0};
  if (within(keys::alt_digit(1), keys::alt_equals)) return {KeyClass::beep, 0};  // Alt+1..0, -, =
  if (keys::is_letter_scan(scan)) return {KeyClass::beep, 0};                  // Alt+letter
  return {KeyClass::ignored, 0};
}

Classified classify_key(host::Key k) {
  const std::uint8_t ch = host::key_char(k), scan = host::key_scan(k);
  // 224 and 240 are the prefix of a grey key on an enhanced keyboard: a grey
  // key is read by its scan code, the bytes themselves cannot be typed.
  if (ch == host::keys::grey_prefix && scan != 0) return classify_scan(scan);
  if (ch == host::keys::grey_prefix || ch == host::keys::grey_prefix_f0) return {KeyClass::ignored, 0};
  if (ch != 0) return classify_byte(ch);
  if (scan == 0) return {KeyClass::ignored, 0};  // what Ctrl+Break leaves behind
  return classify_scan(scan);
}

bool word_byte(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

struct Entry {
  ByteString text;
  std::size_t position = 0;
  bool insert = false;
  std::array<std::uint8_t, max_group> pending{};
  std::size_t pending_count = 0;
};

// Cursor moves: k cells back, or forward by writing the bytes again.
void step_back(std::size_t cells) {
  for (std::size_t i = 0; i < cells; ++i) cursor_step_back();
}

void write_glyphs(std::string_view bytes) {
  for (unsigned char b : bytes) screen_glyph(b);
}

void move_to(Entry& e, std::size_t target) {
  if (target < e.position) step_back(e.position - target);
  else write_glyphs(std::string_view(e.text).substr(e.position, target - e.position));
  e.position = target;
}

// The text changed from `from` (at or before the position the cursor shows)
// on and lost `lost` bytes: write it again from there, blank what was lost,
// and step back onto `new_position`.
void redraw(Entry& e, std::size_t from, std::size_t lost, std::size_t new_position) {
  step_back(e.position - from);
  write_glyphs(std::string_view(e.text).substr(from));
  for (std::size_t i = 0; i < lost; ++i) screen_glyph(' ');
  step_back(e.text.size() - new_position + lost);
  e.position = new_position;
}

// Applies n bytes at the position as one group: refused whole, with one
// bell, when the text would pass 255 bytes.
void apply_group(Entry& e, const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return;
  const std::size_t length = e.insert ? e.text.size() + n : std::max(e.text.size(), e.position + n);
  if (length > max_text) {
    bell();
    return;
  }
  const std::string_view group(reinterpret_cast<const char*>(bytes), n);
  if (e.insert) e.text.insert(e.position, group);
  else e.text.replace(e.position, std::min(n, e.text.size() - e.position), group);
  redraw(e, e.position, 0, e.position + n);
}

void apply_pending(Entry& e) {
  const std::size_t n = e.pending_count;
  e.pending_count = 0;
  apply_group(e, e.pending.data(), n);
}

void delete_at(Entry& e, std::size_t at, std::size_t new_position) {
  e.text.erase(at, 1);
  redraw(e, at, 1, new_position);
}

// The line-full fix: the byte under the position (a blank past the end)
// written once more, which wraps, and the cursor back onto it.
void leave_line_full(const Entry& e) {
  if (console.cells.cursor_column <= host::screen_columns) return;
  screen_glyph(e.position < e.text.size() ? std::uint8_t(e.text[e.position]) : ' ');
  cursor_step_back();
}

// Enter: the rest of the text written again (all of it when the finished
// line must reach the printer or a redirected output), then the cursor back
// where it stood.
void finish(Entry& e) {
  const bool whole = console.printer_echo || console.stdout_redirected;
  const std::size_t from = whole ? 0 : e.position;
  const int row = console.cells.cursor_row, column = console.cells.cursor_column;
  step_back(e.position - from);
  write_glyphs(std::string_view(e.text).substr(from));
  echo_to_outputs(std::string_view(e.text).substr(from));
  set_cursor(row, column);
}

// Acts on an editing code; true when the entry is finished.
bool edit(Entry& e, std::uint8_t c) {
  if (ends_insert(c)) e.insert = false;
  switch (c) {
    case code::word_left: {
      std::size_t p = e.position;
      while (p > 0 && !word_byte(std::uint8_t(e.text[p - 1]))) --p;
      while (p > 0 && word_byte(std::uint8_t(e.text[p - 1]))) --p;
      move_to(e, p);
      break;
    }
    case code::word_right: {
      std::size_t p = e.position;
      while (p < e.text.size() && word_byte(std::uint8_t(e.text[p]))) ++p;
      while (p < e.text.size() && !word_byte(std::uint8_t(e.text[p]))) ++p;
      move_to(e, p);
      break;
    }
    case code::brk:
      // Never returns: end_on_break throws, so no break is needed.
      move_to(e, e.text.size());
      flush_display();
      end_on_break();
    case code::cut: {
      const std::size_t lost = e.text.size() - e.position;
      e.text.resize(e.position);
      redraw(e, e.position, lost, e.position);
      break;
    }
    case code::backspace:
      if (e.text.empty()) break;
      if (e.position > 0) delete_at(e, e.position - 1, e.position - 1);
      else delete_at(e, 0, 0);
      break;
    case code::tab: {
      std::array<std::uint8_t, 8> blanks;
      blanks.fill(' ');
      apply_group(e, blanks.data(), 8 - e.position % 8);
      break;
    }
    case code::nothing:
      break;
    case code::home:
      move_to(e, 0);
      break;
    case code::enter:
      finish(e);
      return true;
    case code::end:
      move_to(e, e.text.size());
      break;
    case code::insert:
      e.insert = !e.insert;
      break;
    case code::key_line:
      toggle_key_line();
      break;
    case code::erase: {
      const std::size_t lost = e.text.size();
      e.text.clear();
      redraw(e, 0, lost, 0);
      break;
    }
    case code::right:
      if (e.position == e.text.size()) {
        const std::uint8_t blank = ' ';
        apply_group(e, &blank, 1);
      } else {
        move_to(e, e.position + 1);
      }
      break;
    case code::left:
      if (e.position > 0) move_to(e, e.position - 1);
      break;
    case code::del:
      if (e.position < e.text.size()) delete_at(e, e.position, e.position);
      break;
    default:  // the bell codes: 7, 12, 26, 30, 31
      bell();
      break;
  }
  return false;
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

// One classified key; true when the entry is finished.
bool act(Entry& e, Classified k) {
  switch (k.kind) {
    case KeyClass::ordinary:
      if (e.pending_count == max_group) apply_pending(e);
      e.pending[e.pending_count++] = k.code;
      return false;
    case KeyClass::editing:
      apply_pending(e);
      return edit(e, k.code);
    case KeyClass::function:
      apply_pending(e);
      return false;
    case KeyClass::beep:
      apply_pending(e);
      bell();
      return false;
    case KeyClass::ignored:
      return false;
  }
  return false;
}

void run_keyboard_editor(Entry& e) {
  for (;;) {
    leave_line_full(e);
    if (!process.input.keys->key_available()) apply_pending(e);
    leave_line_full(e);
    refresh_display();
    const bool done = act(e, classify_key(wait_for_key(e)));
    refresh_display();
    if (done) return;
  }
}

// Redirected standard input: bytes taken as typed characters; the pending
// group waits for 16 bytes or an editing code.
void run_redirected_editor(Entry& e) {
  for (;;) {
    leave_line_full(e);
    statement();
    const int b = entry_input->read_byte();
    if (b == host::ByteSource::not_ready) {
      // A pipe with nothing in it yet: waited for as the keyboard editor
      // waits for a key (the screen drawn, redirected output handed on).
      const int fd = entry_input->wait_fd();
      wait_step(fd >= 0 ? host::WaitFor{.fd = fd, .events = POLLIN}
                        : host::WaitFor{.timeout_ms = host::wait_step_ms});
      continue;
    }
    if (b < 0) {
      move_to(e, e.text.size());
      refresh_display();
      raise_error(err::input_past_end);
    }
    const bool after_cr = input_after_cr;
    input_after_cr = b == ascii::cr;
    if (b == ascii::lf && !after_cr) input_lone_lf = true;
    Classified k = b == 0 ? Classified{KeyClass::ordinary, 254} : classify_byte(std::uint8_t(b));
    if (b == ascii::lf && host::linux_line_ends()) {
      if (after_cr) continue;  // the rest of a CR LF
      k = classify_byte(ascii::cr);
    }
    const bool done = act(e, k);
    refresh_display();
    if (done) return;
  }
}

}  // namespace

void init_line_entry(host::ByteSource* redirected_input) {
  entry_input = redirected_input;
  input_after_cr = input_lone_lf = false;
}

bool redirected_lone_line_feed() { return input_lone_lf; }

ByteString read_console_line(std::string_view prompt, std::uint16_t flags) {
  for (unsigned char b : prompt) put_char(b);
  Entry e;
  if (entry_input != nullptr) run_redirected_editor(e);
  else run_keyboard_editor(e);
  if ((flags & entry_stay) == 0) put_char(13);
  else refresh_display();
  return e.text;
}

}  // namespace splarn
