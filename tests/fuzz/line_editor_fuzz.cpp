// Fuzzes keyboard line entry: the line editor on the in-memory display,
// fed a scripted key stream made from the input (or, in one mode, the
// input's bytes as redirected standard input).
//
// What must hold, whatever the keys:
// - the entry ends: with Enter (the text returned), a break, the end of the
//   keys ("Input past end of file") or a pause the keys can never end
//   (libFuzzer's time-out catches any other hang);
// - the text is at most 255 bytes;
// - at every wait the cursor stands inside the view port, and, when the
//   entry cannot scroll, on one of the 256 cells from where the entry began;
// - no cell changes outside the view port and the key-label row, and, when
//   the entry cannot scroll, none before where the entry began;
// - every row that changed between two drawings is inside the rows the
//   console marked as changed (the terminal redraws only those);
// - after Enter, when the entry cannot scroll, the screen shows the text
//   from where it began, then blanks to the end of the view port;
// - the finished line reaches redirected standard output and the printer
//   exactly once, at Enter, and nothing else does.
//
// Input: byte 0 the mode bits, bytes 1 to 3 the view port and the start;
// then the keys (see next_key).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "host/key_decoder.hpp"
#include "host/host_state.hpp"
#include "runtime/process.hpp"
#include "support/twins.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace splarn;
namespace k = host::keys;

namespace {

constexpr host::Cell marker{'#', 0x1E};

// The run was held by a pause that no scripted key can end.
struct PausedForever {};
constexpr std::size_t max_cells = 256;  // 255 bytes and the cell after them

struct Geometry {
  int top = 10, bottom = 25;
  int row = 12, column = 1;  // where the entry begins
  bool may_scroll = true;
  // Cells counted from (1, 1), row by row.
  int index(int r, int c) const { return (r - 1) * host::screen_columns + (c - 1); }
  int start() const { return index(row, column); }
};

Geometry geometry;
bool key_line_touched = false;

// Checks the cursor at every wait and the changed rows at every drawing.
class CheckingDisplay final : public host::Display {
 public:
  bool present(const host::ScreenCells& cells) override {
    drawn(cells);
    return true;
  }
  void present_now(const host::ScreenCells& cells) override {
    FUZZ_CHECK(cells.cursor_row >= geometry.top && cells.cursor_row <= geometry.bottom);
    // Column C+1 is the line-full state, which the display shows on column C.
    FUZZ_CHECK(cells.cursor_column >= 1 && cells.cursor_column <= host::screen_columns + 1);
    if (!geometry.may_scroll) {
      const int shown = std::min(cells.cursor_column, host::screen_columns);
      const int at = geometry.index(cells.cursor_row, shown) - geometry.start();
      FUZZ_CHECK(at >= 0 && at < int(max_cells));
    }
    drawn(cells);
  }
  void redraw(const host::ScreenCells& cells) override { present_now(cells); }
  void bell() override {}
  void reset(const host::ScreenCells& cells) { last = cells.cell; }
  // Off while the harness paints the screen it starts from.
  bool checking = true;

 private:
  // Rows outside the marked range must be as last drawn; the marked ones
  // are taken as the new picture.
  void drawn(const host::ScreenCells& cells) {
    for (std::size_t r = 0; r < std::size_t(host::screen_rows); ++r) {
      if (int(r) >= cells.dirty_low && int(r) <= cells.dirty_high) last[r] = cells.cell[r];
      else if (checking) FUZZ_CHECK(std::memcmp(&cells.cell[r], &last[r], sizeof last[r]) == 0);
    }
  }
  std::array<std::array<host::Cell, host::screen_columns>, host::screen_rows> last{};
};

CheckingDisplay display;
test::StringSink out, printer;

// Keys from the input: 00h..1Fh pick one of the keys below; FFh n types the
// byte n (control bytes included); FEh a b is the raw key code a b; FDh
// switches between keys arriving one per tick and keys arriving together;
// every other byte is typed as itself.
const host::Key special[32] = {
    k::enter, k::esc, k::backspace, k::tab, k::left, k::right, k::home, k::end,
    k::ins, k::del, k::ctrl_left, k::ctrl_right, k::ctrl_end, k::ctrl_home, k::up, k::down,
    k::page_up, k::page_down, k::ctrl_page_down, k::f(1), k::shift_f(3), k::alt_letter('x'),
    k::ctrl_up, k::ctrl_c,
    host::make_key(0, 3),   // character 3 past the watcher: the editor's break
    k::ctrl_s,              // the watcher's pause
    k::ctrl_p,              // the watcher's printer echo
    host::make_key(0, 20),  // Ctrl+T: the key-label line
    host::make_key(0, 21),  // Ctrl+U
    host::make_key(0x4B, 0xE0), host::make_key(0, 0xE0), host::make_key(0, 0),
};

// Paints the screen through the console's own operations, as the line
// editor's echo writes (on the cells even when standard output is
// redirected): the cells the entry may write blank, every other one the
// marker.  Then the view port is as before and the cursor back where the
// entry starts, in 7 on 0.
void fill_screen() {
  display.checking = false;
  const ViewPort view = console.view;
  set_view_rows(1, host::screen_rows);  // every row can be reached
  for (int r = 1; r <= host::screen_rows; ++r) {
    locate(r, 1);
    for (int c = 1; c <= host::screen_columns; ++c) {
      const int i = geometry.index(r, c);
      const bool open = r >= geometry.top && r <= geometry.bottom && i >= geometry.start();
      if (open) set_colours(7, 0);
      else set_colours(marker.attr & 15, marker.attr >> 4);
      screen_glyph(open ? ' ' : marker.ch);
    }
  }
  set_colours(7, 0);
  set_view_rows(view.top, view.bottom);
  locate(geometry.row, geometry.column);
  display.checking = true;
}

// Rows the editor may change: the view port, and row 25 once the key-label
// line was switched.
bool row_may_change(int r) {
  return (r >= geometry.top && r <= geometry.bottom) || (r == host::screen_rows && key_line_touched);
}

void check_screen(const std::string* text) {
  const auto& cells = console.cells;
  for (int r = 1; r <= host::screen_rows; ++r) {
    if (key_line_touched && r == host::screen_rows) continue;
    for (int c = 1; c <= host::screen_columns; ++c) {
      const host::Cell& cell = cells.at(r, c);
      if (!row_may_change(r)) {
        FUZZ_CHECK(cell == marker);
        continue;
      }
      if (geometry.may_scroll) continue;
      const int i = geometry.index(r, c) - geometry.start();
      if (i < 0) {
        FUZZ_CHECK(cell == marker);
      } else if (text != nullptr) {
        FUZZ_CHECK(cell.ch == (std::size_t(i) < text->size() ? std::uint8_t((*text)[std::size_t(i)]) : ' '));
      } else {
        FUZZ_CHECK(i < int(max_cells) || cell.ch == ' ');
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t mode = data[0];
  const bool stay = mode & 1;              // flags 3 (else 1)
  const bool end_with_enter = mode & 2;
  const bool redirected_input = (mode & 0x0C) == 0x0C;
  const bool stdout_redirected = mode & 0x10;
  geometry.may_scroll = mode & 0x20;
  key_line_touched = false;

  test::reset_watcher();
  test::VirtualClock clock;
  test::ScriptedKeys keys{clock};
  out.data.clear();
  printer.data.clear();
  init_console(&display, &out, stdout_redirected, &printer);
  process.input.keys = &keys;
  process.hooks.toggle_printer_echo = [] { set_printer_echo(!console.printer_echo); };
  // A view port of at least five rows: the most an entry can take.  (With
  // standard output redirected the view port stays rows 1 to 24.)
  const int top = 1 + data[1] % 21;
  set_view_rows(top, top + 4 + data[2] % (21 - top + 1));
  geometry.top = console.view.top;
  geometry.bottom = console.view.bottom;
  // An entry takes at most five rows, and the new line after it (flags 1)
  // one more: six rows from the start never scroll.
  if (geometry.bottom - geometry.top < 5) geometry.may_scroll = true;
  const int last_start_row = geometry.may_scroll ? geometry.bottom : geometry.bottom - 5;
  geometry.row = geometry.top + data[3] % (last_start_row - geometry.top + 1);
  geometry.column = 1 + data[3] % host::screen_columns;
  fill_screen();
  display.reset(console.cells);
  flush_display();  // drawn: from here on the display checks every row

  test::StringSource input{""};
  std::uint64_t tick = clock.now;
  bool together = false;
  if (redirected_input) {
    input.data.assign(reinterpret_cast<const char*>(data + 4), size - 4);
    if (end_with_enter) input.data += '\r';
    key_line_touched = input.data.find('\x14') != std::string::npos;
  } else {
    auto push = [&](host::Key key) {
      if (host::key_char(key) == 20) key_line_touched = true;
      keys.push(key, together ? tick : ++tick);
    };
    for (std::size_t i = 4; i < size; ++i) {
      const std::uint8_t b = data[i];
      if (b < 0x20) push(special[b]);
      else if (b == 0xFF && i + 1 < size) push(host::make_key(0, data[++i]));
      else if (b == 0xFE && i + 2 < size) {
        push(host::make_key(data[i + 1], data[i + 2]));
        i += 2;
      } else if (b == 0xFD) {
        together = !together;
        ++tick;
      } else {
        push(host::make_key(0, b));
      }
    }
    if (end_with_enter) push(k::enter);
  }
  init_line_entry(redirected_input ? &input : nullptr);
  // A pause with keys already waiting looks at the flags again after a
  // short sleep: virtual time passes instead.  Once every scripted key has
  // arrived, only a key nobody will press could end that pause.
  const std::uint64_t last_arrival = tick;
  test::TwinHost twin;
  process.services = &twin;
  twin.on_sleep = [&clock, last_arrival](int ms) {
    if (clock.now > last_arrival) throw PausedForever{};
    clock.now += std::uint64_t(ms * host::ticks_per_second / 1000) + 1;
  };

  const std::uint16_t flags = stay ? 3 : 1;
  std::string text;
  bool ended = false;
  try {
    text = read_console_line("", flags);
  } catch (const RunTimeError& e) {
    FUZZ_CHECK(e.code == err::input_past_end);
    ended = true;
  } catch (const BreakRequest&) {
    ended = true;
  } catch (const TerminateRequest&) {
    // A pause that no key can end any more, keyboard ended.
    FUZZ_CHECK(!redirected_input);
    ended = true;
  } catch (const PausedForever&) {
    FUZZ_CHECK(!redirected_input && host::state.watcher.paused.load());
    ended = true;
  }
  process.input.keys = nullptr;
  process.services = &host::bare_host();
  if (ended) {
    // No line was finished: nothing reached the outputs.
    FUZZ_CHECK(out.data.empty() && printer.data.empty());
    check_screen(nullptr);
    return 0;
  }

  FUZZ_CHECK(text.size() <= 255);
  check_screen(&text);
  const std::string line_end = stay ? "" : "\r\n";
  FUZZ_CHECK(out.data == (stdout_redirected ? text + line_end : ""));
  FUZZ_CHECK(printer.data == (console.printer_echo ? text + line_end : ""));
  if (!stay && !stdout_redirected) FUZZ_CHECK(console.cells.cursor_column == 1);
  if (stay && !geometry.may_scroll) {
    const int at = geometry.index(console.cells.cursor_row, console.cells.cursor_column) - geometry.start();
    FUZZ_CHECK(at >= 0 && std::size_t(at) <= text.size());
  }
  return 0;
}
