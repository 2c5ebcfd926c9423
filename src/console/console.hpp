// The text console: the one console state, put_char with its control bytes,
// new lines and scrolling, the item rule shared by every print operation,
// and the screen operations of the flow.
//
// Coordinates: (row, column) from 1; row 1 at the top.  The console owns the
// cells (host::ScreenCells) and hands them to a host::Display to be shown.
//
// Ownership: the state below is the console floor's one state object,
// written by console.cpp alone, but for its `entry` part, which only
// line_entry.cpp writes (through redirected_entry()).  Every other file
// reads it through the const `console` and changes it only through the
// operations declared here (set_cursor, show_entry_cursor,
// toggle_key_line, set_printer_echo, ...).  init_console is its one reset.
// When standard output is not the console, put_char writes bytes to standard
// output instead (the redirected-output rule) and the cells are left alone.
//
// Argument errors raise "Illegal function call" before anything changes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/io.hpp"
#include "host/redraw.hpp"
#include "host/screen.hpp"
#include "runtime/error.hpp"

namespace splarn {

struct ScreenAttribute {
  int foreground = 7;  // 0..31; 16..31 blink
  int background = 0;  // 0..15; only mod 8 reaches the cells
};

std::uint8_t attribute_byte(ScreenAttribute a);

struct ViewPort {
  int top = 1;
  int bottom = 24;
};


// The screen is host::screen_rows by host::screen_columns (R by C), fixed.
// The cursor is the cells' (cells.cursor_row, cells.cursor_column 1..C+1,
// C+1 the line-full state); there is no other.
// Redirected standard input as the line editor reads it (line_entry.cpp):
// the source (null: keys), whether the last byte taken was a CR (across
// entries), whether a LF came without a CR before it, and the bytes
// already taken as a name's code page 437 characters and not yet typed.
struct RedirectedEntry {
  host::ByteSource* source = nullptr;
  bool after_cr = false;
  bool lone_lf = false;
  std::string typed_ahead;
};

struct ConsoleState {
  ViewPort view{};
  ScreenAttribute colours{};
  bool cursor_visible = false;  // the program's setting; cells.cursor_visible is what is shown
  bool key_line_on = false;
  bool printer_echo = false;
  // Fixed at start.
  bool stdout_redirected = false;
  int output_column = 1;  // the fit rule's column when redirected
  host::ScreenCells cells{};
  host::Display* display = nullptr;
  host::ByteSink* out = nullptr;      // standard output when redirected
  host::ByteSink* printer = nullptr;  // printer echo target (may be null: dropped)
  // The cursor's shape at start, put back at the end.
  host::CursorShape start_shape = host::CursorShape::underline;
  RedirectedEntry entry{};
  // A held sink is being drained (console.cpp's drain): a wait inside the
  // drain that draws comes back to the drain under way, which goes on alone.
  bool draining = false;
};

// The one console state of the run, read-only outside console.cpp.
extern const ConsoleState& console;

// Sets up the console at process start: display, output sink, whether
// standard output is redirected, the printer.  Cells blank in 7 on 0,
// cursor (1,1); the whole console floor as at the start of a run (no
// redirected line input either: init_line_entry comes after it).  Before anything is shown or handed on, the gathered file
// blocks are written out (the output barrier, runtime/wait.hpp); and this
// console is what every wait of the run draws before it waits
// (process.hooks.flush_display) and draws again after a resize or a resume
// (process.hooks.redraw_screen).
void init_console(host::Display* display, host::ByteSink* out, bool stdout_redirected,
                  host::ByteSink* printer = nullptr);

// The line editor's part of the console state (line_entry.cpp only).
RedirectedEntry& redirected_entry();

void put_char(std::uint8_t b);
void new_line();
void scroll_view();

// The fit rule: an item longer than the columns left on the line starts on
// a new line, unless the line is still empty (then it wraps).
inline bool item_starts_new_line(std::size_t length, int column, int width) {
  const int left = width - (column - 1);
  return column != 1 && (left <= 0 ? length > 0 : length > std::size_t(left));
}

enum class ItemEnd { none, statement };
void print_item(std::string_view text, ItemEnd end);
// Items that each end their statement, written as one piece on redirected
// output: `lines` holds them, each followed by CR LF and with no other
// byte below 20h, and standard output gets exactly what print_item would
// write for them one by one.  False, with nothing written, unless standard
// output is redirected, the printer echo is off and the output stands at
// the start of a line (so the fit rule cannot apply to an item of 80 bytes
// or fewer); the caller then prints them one by one.
bool put_redirected_lines(std::string_view lines);
// Whether put_redirected_lines would take lines now; nothing is output.
bool takes_redirected_lines();
// Whether a print of a line at `row` of the screen is seen only as the
// cells and cursor it leaves: the output is the screen, the printer echo
// is off and the line's end at `row` cannot scroll the view.  Then prints
// of texts each at least as long as the one before, at one place, leave
// what the last of them alone leaves.
bool screen_keeps_last_print(int row);
inline void print_text(std::string_view text) { print_item(text, ItemEnd::none); }
inline void print_line(std::string_view text) { print_item(text, ItemEnd::statement); }

constexpr int not_given = -1;
void clear_view(int mode = not_given);
void draw_key_line();
void set_colours(int foreground = not_given, int background = not_given);
void locate(int row = not_given, int column = not_given);
void set_view_rows(int top = not_given, int bottom = not_given);
void restore_console();

// Direct console output: at the cursor as a teletype would write it (not
// through the view port or the colours), or to standard output when that is
// redirected.
void direct_output(std::string_view bytes);

// The line editor's echo, on the display only (never to redirected output or
// the printer): a byte shown as its glyph at the cursor, wrapping like
// put_char; the new line of the screen; one cell back (from column 1 to
// column C of the row above).
void screen_glyph(std::uint8_t b);
void screen_new_line();
void cursor_step_back();
// The cursor at (row, column), column 1..C+1 (C+1: the line-full state), as
// the line editor puts it back after writing its text again; no check.
void set_cursor(int row, int column);
// The display's cursor while line entry waits for a key: shown, in the
// insert or overwrite shape; end_entry_cursor hides it again unless the
// program shows its cursor anyway.  The shape stays until the end.
void show_entry_cursor(host::CursorShape shape);
void end_entry_cursor();
// The key-label line on row R switched on or off, and drawn.
void toggle_key_line();
// Printer echo on or off (check_break flips it on Ctrl+PrtSc).
void set_printer_echo(bool on);

// Bytes to redirected standard output (with its output column) and, while
// printer echo is on, to the printer; the display is not touched.
void echo_to_outputs(std::string_view bytes);

// Sounds the bell.
void bell();

// Shows the changes (batched) / draws everything now and hands on what
// redirected output still holds (before a wait, at the end).
void refresh_display();
void flush_display();
// Every cell drawn again now, and nothing else handed on (a resize or a
// resume: the terminal shows what the program does not know).
void redraw_screen();
// For long stretches of work that show nothing (the copy loops): draws the
// changes still pending once their time has come.  A change that the
// display's batching held back would otherwise stay undrawn until the next
// screen operation.  A redraw that a resize or a resume asked for is served
// here too.  Two loads when nothing is pending.
inline void refresh_pending() {
  if (host::redraw_pending() && host::take_redraw()) redraw_screen();
  if (console.cells.dirty_low <= console.cells.dirty_high) refresh_display();
}
// Hands on what redirected standard output still holds, without drawing:
// before redirected input is read, so that a prompt is out first.
void flush_output();

}  // namespace splarn
