// The line editor's pure step (see line_editor.hpp).
#include "console/line_editor.hpp"

#include <algorithm>

namespace splarn::editor {

namespace {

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

}  // namespace

Classified classify_byte(std::uint8_t b) {
  if (b < 32 && control_codes[b] != 0) return {KeyClass::editing, control_codes[b]};
  return {KeyClass::ordinary, b};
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

namespace {

bool word_byte(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

// The draws of one step, each relative to the cursor where the one before
// left it; the entry's position follows the cursor.
class Drawing {
 public:
  Drawing(Entry& e, std::vector<Draw>& draws) : e_(e), draws_(draws) {}

  void back(std::size_t cells) {
    if (cells != 0) draws_.push_back({Draw::Kind::back, cells, {}});
  }
  void glyphs(std::string_view bytes) {
    if (!bytes.empty()) draws_.push_back({Draw::Kind::glyphs, 0, ByteString(bytes)});
  }
  void add(Draw::Kind kind, std::size_t cells = 0, std::string_view bytes = {}) {
    draws_.push_back({kind, cells, ByteString(bytes)});
  }

  // The cursor to `target`: back, or forward by writing the bytes again.
  void move_to(std::size_t target) {
    if (target < e_.position) back(e_.position - target);
    else glyphs(std::string_view(e_.text).substr(e_.position, target - e_.position));
    e_.position = target;
  }

  // The text changed from `from` (at or before the position) on and lost
  // `lost` bytes: written again from there, what was lost blanked, and the
  // cursor back onto `new_position`.
  void redraw(std::size_t from, std::size_t lost, std::size_t new_position) {
    back(e_.position - from);
    glyphs(e_.text.substr(from) + ByteString(lost, ' '));
    back(e_.text.size() - new_position + lost);
    e_.position = new_position;
  }

  // n bytes at the position as one group: refused whole, with one bell,
  // when the text would pass 255 bytes.
  void apply_group(const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return;
    const std::size_t length = e_.insert ? e_.text.size() + n : std::max(e_.text.size(), e_.position + n);
    if (length > max_text) {
      add(Draw::Kind::bell);
      return;
    }
    const std::string_view group(reinterpret_cast<const char*>(bytes), n);
    if (e_.insert) e_.text.insert(e_.position, group);
    else e_.text.replace(e_.position, std::min(n, e_.text.size() - e_.position), group);
    redraw(e_.position, 0, e_.position + n);
  }

  void apply_pending() {
    const std::size_t n = e_.pending_count;
    e_.pending_count = 0;
    apply_group(e_.pending.data(), n);
  }

  void delete_at(std::size_t at, std::size_t new_position) {
    e_.text.erase(at, 1);
    redraw(at, 1, new_position);
  }

  // Acts on an editing code; true when the entry is finished.
  bool edit(std::uint8_t c, bool whole_line) {
    Entry& e = e_;
    if (ends_insert(c)) e.insert = false;
    switch (c) {
      case code::word_left: {
        std::size_t p = e.position;
        while (p > 0 && !word_byte(std::uint8_t(e.text[p - 1]))) --p;
        while (p > 0 && word_byte(std::uint8_t(e.text[p - 1]))) --p;
        move_to(p);
        break;
      }
      case code::word_right: {
        std::size_t p = e.position;
        while (p < e.text.size() && word_byte(std::uint8_t(e.text[p]))) ++p;
        while (p < e.text.size() && !word_byte(std::uint8_t(e.text[p]))) ++p;
        move_to(p);
        break;
      }
      case code::brk:
        move_to(e.text.size());
        add(Draw::Kind::brk);
        break;
      case code::cut: {
        const std::size_t lost = e.text.size() - e.position;
        e.text.resize(e.position);
        redraw(e.position, lost, e.position);
        break;
      }
      case code::backspace:
        if (e.text.empty()) break;
        if (e.position > 0) delete_at(e.position - 1, e.position - 1);
        else delete_at(0, 0);
        break;
      case code::tab: {
        std::array<std::uint8_t, 8> blanks;
        blanks.fill(' ');
        apply_group(blanks.data(), 8 - e.position % 8);
        break;
      }
      case code::nothing:
        break;
      case code::home:
        move_to(0);
        break;
      case code::enter: {
        const std::size_t from = whole_line ? 0 : e.position;
        add(Draw::Kind::finish, e.position - from, std::string_view(e.text).substr(from));
        return true;
      }
      case code::end:
        move_to(e.text.size());
        break;
      case code::insert:
        e.insert = !e.insert;
        break;
      case code::key_line:
        add(Draw::Kind::key_line);
        break;
      case code::erase: {
        const std::size_t lost = e.text.size();
        e.text.clear();
        redraw(0, lost, 0);
        break;
      }
      case code::right:
        if (e.position == e.text.size()) {
          const std::uint8_t blank = ' ';
          apply_group(&blank, 1);
        } else {
          move_to(e.position + 1);
        }
        break;
      case code::left:
        if (e.position > 0) move_to(e.position - 1);
        break;
      case code::del:
        if (e.position < e.text.size()) delete_at(e.position, e.position);
        break;
      default:  // the bell codes: 7, 12, 26, 30, 31
        add(Draw::Kind::bell);
        break;
    }
    return false;
  }

 private:
  Entry& e_;
  std::vector<Draw>& draws_;
};

}  // namespace

Step step(Entry e, Classified k, bool whole_line) {
  Step s;
  Drawing d(e, s.draws);
  switch (k.kind) {
    case KeyClass::ordinary:
      if (e.pending_count == max_group) d.apply_pending();
      e.pending[e.pending_count++] = k.code;
      break;
    case KeyClass::editing:
      d.apply_pending();
      s.done = d.edit(k.code, whole_line);
      break;
    case KeyClass::function:
      d.apply_pending();
      break;
    case KeyClass::beep:
      d.apply_pending();
      d.add(Draw::Kind::bell);
      break;
    case KeyClass::ignored:
      break;
  }
  s.entry = std::move(e);
  return s;
}

Step apply_pending(Entry e) {
  Step s;
  Drawing d(e, s.draws);
  d.apply_pending();
  s.entry = std::move(e);
  return s;
}

}  // namespace splarn::editor
