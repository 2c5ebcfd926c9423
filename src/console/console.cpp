// The text console: the one console state and every operation that changes
// it.
//
// Model: the console owns the cells, the 80x25 character cells with the
// one cursor (cells.cursor_row, cells.cursor_column), and is their only
// writer.  cursor_row is 1..R, cursor_column 1..C+1; column C+1 (line-full)
// means the last byte filled column C and the next printable byte starts a
// new line, and the display shows the cursor on column C meanwhile.  The
// cursor is shown (cells.cursor_visible) while line entry waits for a key,
// and otherwise as the program's own setting (cursor_visible) says.  Every
// write marks its row dirty (cells.touch) and each operation ends by
// handing the cells to the display (refresh_display), which batches the
// drawing itself and says whether it drew; what it drew is clean again
// (cells.clean) here, never in the display.
//
// When standard output is not the console, put_char and the print operations
// send bytes to the output sink instead (CR and LF each become CR LF) and keep
// their own output column for the fit rule; the screen operations still work
// on the cells.  The line editor's echo is screen-only (screen_glyph,
// cursor_step_back, screen_new_line).
//
// Argument checks raise "Illegal function call" before anything changes.
//
// The output barrier (runtime/wait.hpp) stands in the console's one output
// path: every operation that shows something or hands bytes on is run
// through output(), which has the file blocks that the host gathered
// written out before anything changes (a failure among them is raised as
// its own block's write would have been, before this output); and bytes
// leave the console only through hand_on (a sink) and present (the
// display), which run the barrier too, so that nothing on the screen, on
// standard output or on the printer runs ahead of the files.  A sink that
// holds bytes (a full pipe) is waited for there, with the flow's wait.
#include "console/console.hpp"

#include <poll.h>

#include <algorithm>
#include <array>

#include "host/ascii.hpp"
#include "host/write_behind.hpp"
#include "runtime/wait.hpp"

namespace splarn {

namespace {

// The one console state; everything else reads it through `console`.
ConsoleState state;

// Bytes that put_char acts on instead of showing them as glyphs.
constexpr std::array<bool, 256> make_interpreted() {
  std::array<bool, 256> t{};
  for (int b : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}) t[std::size_t(b)] = true;
  return t;
}
constexpr std::array<bool, 256> interpreted = make_interpreted();

constexpr int rows() { return host::screen_rows; }
constexpr int columns() { return host::screen_columns; }
std::uint8_t current_attr() { return attribute_byte(state.colours); }

// Bytes leave the console for a sink here: after the file blocks.
inline void hand_on(host::ByteSink* sink, std::string_view bytes) {
  output_barrier();
  sink->write(bytes);
}

// A sink that holds bytes it could not hand on (a full pipe, a named pipe
// without a reader) is waited for until it takes them; a wait given up (the
// end of the run) drops them.  A wait inside the drain draws the screen and
// comes back here: the drain under way goes on alone.
void drain(host::ByteSink* sink) {
  if (sink == nullptr || !sink->held() || state.draining) return;
  state.draining = true;
  struct Done {
    ~Done() { state.draining = false; }
  } done;
  while (sink->held()) {
    const int fd = sink->held_fd();
    const host::WaitFor w = fd >= 0 ? host::WaitFor{.fd = fd, .events = POLLOUT}
                                    : host::WaitFor{.timeout_ms = host::wait_step_ms};
    const WaitStep step = wait_step(w);
    if (step == WaitStep::given_up) {
      sink->drop_held();
      return;
    }
    if (step != WaitStep::heard) sink->flush();
  }
}

// The cells leave the console for the display here: after the file blocks.
// `now`: drawn at once (before a wait, at the end), else when the
// display's batching lets it.
void draw(bool now) {
  output_barrier();
  if (state.display == nullptr) return;
  if (now) state.display->present_now(state.cells);
  else if (!state.display->present(state.cells)) return;
  state.cells.clean();
}

// The console's one output path (see the top of this file).
template <typename Change>
void output(Change change) {
  output_barrier();
  change();
  refresh_display();
}

void blank_rows(int first, int last, std::uint8_t attr) {
  const host::Cell blank{' ', attr};
  for (int r = first; r <= last; ++r) {
    auto& row = state.cells.cell[std::size_t(r - 1)];
    std::fill(row.begin(), row.begin() + columns(), blank);
    state.cells.touch(r);
  }
}

// Scrolls rows first..last up by one and blanks the last one.
void scroll_rows(int first, int last, std::uint8_t attr) {
  auto& cell = state.cells.cell;
  for (int r = first; r < last; ++r) cell[std::size_t(r - 1)] = cell[std::size_t(r)];
  for (int r = first; r < last; ++r) state.cells.touch(r);
  blank_rows(last, last, attr);
}

// A byte stored at the cursor as its glyph, with the new line first when the
// line is full.
inline void store_glyph(std::uint8_t b, std::uint8_t attr) {
  if (state.cells.cursor_column > columns()) screen_new_line();
  state.cells.at(state.cells.cursor_row, state.cells.cursor_column) = host::Cell{b, attr};
  state.cells.touch(state.cells.cursor_row);
  ++state.cells.cursor_column;
}

void clear_view_unchecked(int mode) {
  const std::uint8_t attr = current_attr();
  switch (mode) {
    case not_given:
      blank_rows(state.view.top, state.view.bottom, attr);
      draw_key_line();
      break;
    case 0:
      blank_rows(1, rows() - 1, attr);
      draw_key_line();
      break;
    case 1:
      return;
    case 2:
      blank_rows(state.view.top, state.view.bottom, attr);
      break;
  }
  state.cells.cursor_row = state.view.top;
  state.cells.cursor_column = 1;
}

// The interpreted control bytes on the screen (the table of put_char).
void screen_control(std::uint8_t b) {
  ConsoleState& c = state;
  const int C = columns();
  switch (b) {
    case 7:
      bell();
      break;
    case 9: {
      const std::uint8_t attr = current_attr();
      do store_glyph(' ', attr);
      while ((c.cells.cursor_column - 1) % 8 != 0);
      break;
    }
    case 10:
    case 13:
      screen_new_line();
      break;
    case 11:
      c.cells.cursor_row = c.view.top;
      c.cells.cursor_column = 1;
      break;
    case 12:
      clear_view_unchecked(not_given);
      break;
    case 28:
      if (c.cells.cursor_column < C) {
        ++c.cells.cursor_column;
      } else if (c.view.top <= c.cells.cursor_row && c.cells.cursor_row < c.view.bottom) {
        ++c.cells.cursor_row;
        c.cells.cursor_column = 1;
      }
      break;
    case 29:
      if (c.cells.cursor_column > C) {
        c.cells.cursor_column = C;
      } else if (c.cells.cursor_column > 1) {
        --c.cells.cursor_column;
      } else if (c.view.top < c.cells.cursor_row && c.cells.cursor_row <= c.view.bottom) {
        --c.cells.cursor_row;
        c.cells.cursor_column = C;
      }
      break;
    case 30:
      if (c.view.top < c.cells.cursor_row && c.cells.cursor_row <= c.view.bottom) --c.cells.cursor_row;
      break;
    case 31:
      if (c.view.top <= c.cells.cursor_row && c.cells.cursor_row < c.view.bottom) ++c.cells.cursor_row;
      break;
    default:
      break;
  }
}

// The output column of redirected output after byte b.
inline void advance_output_column(std::uint8_t b) {
  switch (b) {
    case 10: case 11: case 12: case 13:
      state.output_column = 1;
      break;
    case 9:
      state.output_column = ((state.output_column - 1) / 8 + 1) * 8 + 1;
      break;
    default:
      ++state.output_column;
  }
}

// Writes bytes to a sink with CR and LF each made CR LF, in runs: one write
// per run of ordinary bytes, no copy.
void write_with_line_ends(host::ByteSink* sink, std::string_view bytes) {
  if (sink == nullptr) return;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == char(ascii::cr) || bytes[i] == char(ascii::lf)) {
      if (i > start) hand_on(sink, bytes.substr(start, i - start));
      hand_on(sink, ascii::crlf);
      start = i + 1;
    }
  }
  if (start < bytes.size()) hand_on(sink, bytes.substr(start));
}

// The redirected form of put_char for a run of bytes: CR and LF each go out
// as CR LF, the runs between them in one write each, and the output column
// follows every byte.  The column is kept in a local: a store to the console
// state could alias the bytes and force a reload per byte.
void redirected_bytes(std::string_view bytes) {
  write_with_line_ends(state.out, bytes);
  int column = state.output_column;
  for (const char c : bytes) {
    const auto b = std::uint8_t(c);
    if (b > 13) {
      ++column;
      continue;
    }
    state.output_column = column;
    advance_output_column(b);
    column = state.output_column;
  }
  state.output_column = column;
}

// Each byte also goes to the printer while printer echo is on, except
// while LPT1's file is one the job's channels hold or have held: echo into
// it would change a file under the job (a count that never ends) or the
// job's result.
inline void echo_to_printer(std::string_view bytes) {
  if (!state.printer_echo) return;
  if (process.hooks.printer_file_of_job && process.hooks.printer_file_of_job()) return;
  write_with_line_ends(state.printer, bytes);
}

// The screen form of put_char for a run of bytes: glyphs stored straight
// into the cells a row at a time, control bytes acted on.  The row, column
// and cell pointer are kept in locals: a store into the byte cells could
// otherwise alias the console's fields and force a reload per byte.
void screen_bytes(std::string_view bytes) {
  const std::uint8_t attr = current_attr();
  const std::size_t n = bytes.size();
  const int C = columns();
  std::size_t i = 0;
  while (i < n) {
    const auto b = std::uint8_t(bytes[i]);
    if (interpreted[b]) {
      screen_control(b);
      ++i;
      continue;
    }
    if (state.cells.cursor_column > C) screen_new_line();
    const int row = state.cells.cursor_row, column = state.cells.cursor_column;
    host::Cell* cell = &state.cells.at(row, column);
    const std::size_t end = i + std::min(n - i, std::size_t(C - column + 1));
    std::size_t j = i;
    for (; j < end; ++j) {
      const auto g = std::uint8_t(bytes[j]);
      if (interpreted[g]) break;
      *cell++ = host::Cell{g, attr};
    }
    state.cells.cursor_column = column + int(j - i);
    state.cells.touch(row);
    i = j;
  }
}

// put_char for a run of bytes, without the display refresh.
void put_bytes(std::string_view bytes) {
  if (state.stdout_redirected) redirected_bytes(bytes);
  else screen_bytes(bytes);
  echo_to_printer(bytes);
}

}  // namespace

const ConsoleState& console = state;

std::uint8_t attribute_byte(ScreenAttribute a) {
  return std::uint8_t((a.foreground >= 16 ? 0x80 : 0) | ((a.background & 7) << 4) |
                      (a.foreground & 15));
}

void init_console(host::Display* display, host::ByteSink* out, bool stdout_redirected,
                  host::ByteSink* printer) {
  state = ConsoleState{};
  state.display = display;
  state.out = out;
  state.stdout_redirected = stdout_redirected;
  state.printer = printer;
  // What the run draws before every wait and at its end: this console.
  process.hooks.flush_display = [] { flush_display(); };
  process.hooks.redraw_screen = [] { redraw_screen(); };
  state.view = ViewPort{1, rows() - 1};
  state.cells.touch_all();
  state.start_shape = state.cells.cursor_shape;
  state.cells.cursor_visible = state.cursor_visible;
}

RedirectedEntry& redirected_entry() { return state.entry; }

void screen_new_line() {
  ConsoleState& c = state;
  c.cells.cursor_column = 1;
  if (c.cells.cursor_row == rows() && rows() > c.view.bottom) c.cells.cursor_row = c.view.bottom;
  if (c.cells.cursor_row == c.view.bottom) scroll_view();
  else if (c.cells.cursor_row < rows()) ++c.cells.cursor_row;
}

void new_line() {
  if (state.stdout_redirected) {
    redirected_bytes("\r");
  } else {
    screen_new_line();
  }
}

void scroll_view() {
  scroll_rows(state.view.top, state.view.bottom, current_attr());
}

void put_char(std::uint8_t b) {
  output([b] {
    const char c = char(b);
    put_bytes(std::string_view(&c, 1));
  });
}

void print_item(std::string_view text, ItemEnd end) {
  output([&] {
    const int column = state.stdout_redirected ? state.output_column : state.cells.cursor_column;
    if (item_starts_new_line(text.size(), column, columns())) {
      // The fit rule's new line is a line end like any other: it reaches
      // redirected output and the printer as CR LF.
      put_bytes("\r");
    }
    put_bytes(text);
    if (end == ItemEnd::statement) put_bytes("\r");
  });
}

bool takes_redirected_lines() {
  return state.stdout_redirected && !state.printer_echo && state.output_column == 1;
}

bool put_redirected_lines(std::string_view lines) {
  if (!takes_redirected_lines()) return false;
  output([&] {
    if (state.out != nullptr && !lines.empty()) hand_on(state.out, lines);
  });
  return true;
}

bool screen_keeps_last_print(int row) {
  return !state.stdout_redirected && !state.printer_echo && row >= state.view.top && row < state.view.bottom;
}

void clear_view(int mode) {
  output([mode] {
    if (mode != not_given && (mode < 0 || mode > 2)) raise_error(err::illegal_function_call);
    clear_view_unchecked(mode);
  });
}

void draw_key_line() {
  const std::uint8_t attr = current_attr();
  const int R = rows();
  blank_rows(R, R, attr);
  if (state.key_line_on) {
    auto& row = state.cells.cell[std::size_t(R - 1)];
    for (int field = 0; field < columns() / 8; ++field) {
      const int number = field + 1;
      const std::size_t at = std::size_t(field * 8);
      if (number >= 10) {
        row[at].ch = std::uint8_t('0' + number / 10);
        row[at + 1].ch = std::uint8_t('0' + number % 10);
      } else {
        row[at].ch = std::uint8_t('0' + number);
      }
    }
  }
}

void set_colours(int foreground, int background) {
  const bool fg_given = foreground != not_given, bg_given = background != not_given;
  if (!fg_given && !bg_given) raise_error(err::illegal_function_call);
  if (fg_given && (foreground < 0 || foreground > 31)) raise_error(err::illegal_function_call);
  if (bg_given && (background < 0 || background > 15)) raise_error(err::illegal_function_call);
  if (fg_given) state.colours.foreground = foreground;
  if (bg_given) state.colours.background = background;
}

void locate(int row, int column) {
  output([row, column] {
    const ConsoleState& c = state;
    const bool row_given = row != not_given, column_given = column != not_given;
    if (row_given) {
      if (row < 1 || row > 255 || row < c.view.top) raise_error(err::illegal_function_call);
      if (row > c.view.bottom && !(row == rows() && !c.key_line_on))
        raise_error(err::illegal_function_call);
    }
    if (column_given && (column < 1 || column > columns())) raise_error(err::illegal_function_call);
    if (row_given) state.cells.cursor_row = row;
    if (column_given) state.cells.cursor_column = column;
    // locate never leaves the line-full column behind.
    state.cells.cursor_column = std::min(state.cells.cursor_column, columns());
  });
}

void set_view_rows(int top, int bottom) {
  output([top, bottom] {
    if (state.stdout_redirected) return;
    const int R = rows();
    if (top == not_given) {
      state.view = ViewPort{1, state.key_line_on ? R - 1 : R};
    } else {
      if (top < 1 || top > bottom || bottom > R) raise_error(err::illegal_function_call);
      state.view = ViewPort{top, bottom};
    }
    state.cells.cursor_row = state.view.top;
    state.cells.cursor_column = 1;
  });
}

void restore_console() {
  if (state.key_line_on) {
    state.key_line_on = false;
    draw_key_line();
  }
  state.cursor_visible = true;
  state.cells.cursor_visible = true;
  state.cells.cursor_shape = state.start_shape;
  flush_display();
}

void direct_output(std::string_view bytes) {
  output([bytes] {
    ConsoleState& c = state;
    if (c.stdout_redirected) {
      if (c.out != nullptr) hand_on(c.out, bytes);
      return;
    }
    const int R = rows(), C = columns();
    auto next_row = [&] {
      if (c.cells.cursor_row < R) ++c.cells.cursor_row;
      else scroll_rows(1, R, 0x07);
    };
    for (unsigned char b : bytes) {
      switch (b) {
        case 7:
          bell();
          break;
        case 8:
          if (c.cells.cursor_column > C) c.cells.cursor_column = C;
          if (c.cells.cursor_column > 1) --c.cells.cursor_column;
          break;
        case 10:
          next_row();
          break;
        case 13:
          c.cells.cursor_column = 1;
          break;
        default:
          // A teletype wraps as soon as it writes the last column, so the
          // console's line-full state is a start of line to it.
          if (c.cells.cursor_column > C) {
            c.cells.cursor_column = 1;
            next_row();
          }
          c.cells.at(c.cells.cursor_row, c.cells.cursor_column).ch = b;
          c.cells.touch(c.cells.cursor_row);
          if (++c.cells.cursor_column > C) {
            c.cells.cursor_column = 1;
            next_row();
          }
      }
    }
  });
}

void bell() {
  if (state.display != nullptr) state.display->bell();
}

void refresh_display() {
  draw(false);
  drain(state.out);
  drain(state.printer);
}

void flush_display() {
  draw(true);
  flush_output();
}

void redraw_screen() {
  if (state.display != nullptr) state.display->redraw(state.cells);
}

void flush_output() {
  if (state.out == nullptr) return;
  output_barrier();
  state.out->flush();
  drain(state.out);
}

void screen_glyph(std::uint8_t b) {
  store_glyph(b, current_attr());
}

void cursor_step_back() {
  ConsoleState& c = state;
  if (c.cells.cursor_column > 1) {
    c.cells.cursor_column = std::min(c.cells.cursor_column - 1, columns());
  } else if (c.cells.cursor_row > 1) {
    --c.cells.cursor_row;
    c.cells.cursor_column = columns();
  }
}

void set_cursor(int row, int column) {
  state.cells.cursor_row = row;
  state.cells.cursor_column = column;
}

void show_entry_cursor(host::CursorShape shape) {
  state.cells.cursor_visible = true;
  state.cells.cursor_shape = shape;
}

void end_entry_cursor() { state.cells.cursor_visible = state.cursor_visible; }

void toggle_key_line() {
  state.key_line_on = !state.key_line_on;
  draw_key_line();
}

void set_printer_echo(bool on) { state.printer_echo = on; }

void echo_to_outputs(std::string_view bytes) {
  if (state.stdout_redirected) redirected_bytes(bytes);
  echo_to_printer(bytes);
}

}  // namespace splarn
