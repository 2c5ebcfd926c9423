// Drawing the cells on a terminal.
//
// State kept between drawings: the cells as last drawn, and what the
// terminal is known to be doing (the attribute it draws in, where its cursor
// is, whether the cursor is shown and in which shape).  -1 means unknown and
// forces the sequence to be sent.  After a full redraw request everything is
// unknown and every cell is sent.
//
// Sequences sent: CSI r;c H (move), CSI 0;...m (colours and blink), CSI 2 J
// (clear, on a full redraw), CSI ?25 h / l (cursor shown / hidden),
// CSI n SP q (cursor shape, 4 steady underline, 2 steady block), BEL.
#include "host/terminal_display.hpp"

#include "host/cp437.hpp"
#include "host/terminal.hpp"

namespace splarn::host {

std::atomic<bool> full_redraw_requested{false};

namespace {

struct Rgb { int r, g, b; };

// The usual palette of the 16 PC text colours.
constexpr Rgb palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// PC colour order (blue, green, red bits) to ANSI order (red, green, blue).
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Unchanged cells between two changed ones on a row are rewritten instead
// of moving the cursor when there are at most this many of them.
constexpr int max_rewrite_gap = 4;

void append_int(std::string& s, int v) {
  char tmp[12];
  int n = 0;
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) s += tmp[--n];
}

void append_rgb(std::string& s, const char* lead, Rgb c) {
  s += lead;
  append_int(s, c.r);
  s += ';';
  append_int(s, c.g);
  s += ';';
  append_int(s, c.b);
}

}  // namespace

TerminalDisplay::TerminalDisplay(ByteSink& out, TerminalCaps caps, MsClock clock, SizeProbe size)
    : out_(out), caps_(caps), clock_(clock), size_(size) {
  buf_.reserve(32 * 1024);
}

void TerminalDisplay::append_sgr(std::uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  if (caps_.colours == ColourMode::none) {
    buf_ += "\x1b[0";
    if (fg >= 8) buf_ += ";1";
    if (bg != 0) buf_ += ";7";
    if (attr & 0x80) buf_ += ";5";
    buf_ += 'm';
    sgr_attr_ = attr;
    return;
  }
  buf_ += "\x1b[0;";
  if (attr & 0x80) buf_ += "5;";
  if (caps_.colours == ColourMode::truecolor) {
    append_rgb(buf_, "38;2;", palette[fg]);
    append_rgb(buf_, ";48;2;", palette[bg]);
  } else {
    append_int(buf_, (fg < 8 ? 30 : 90) + ansi_of_pc[fg & 7]);
    buf_ += ';';
    append_int(buf_, 40 + ansi_of_pc[bg]);
  }
  buf_ += 'm';
  sgr_attr_ = attr;
}

void TerminalDisplay::append_move(int row0, int col0) {
  buf_ += "\x1b[";
  append_int(buf_, row0 + 1);
  buf_ += ';';
  append_int(buf_, col0 + 1);
  buf_ += 'H';
  term_row_ = row0;
  term_col_ = col0;
}

std::string TerminalDisplay::render(const ScreenCells& cells) {
  build(cells);
  return buf_;
}

void TerminalDisplay::build(const ScreenCells& cells) {
  buf_.clear();
  bool full = !valid_;
  if (full_redraw_requested.exchange(false)) full = true;
  else if (too_small_) return;  // the message stands until the next resize
  if (full && !begin_full()) return;
  draw_cells(cells, full);
  place_cursor(cells);
  valid_ = true;
}

bool TerminalDisplay::begin_full() {
  // Everything about the terminal is unknown from here on.
  sgr_attr_ = -1;
  cursor_shown_ = -1;
  cursor_shape_ = -1;
  valid_ = false;
  int columns = 0, rows = 0;
  if (size_ != nullptr && size_(columns, rows) && (columns < screen_columns || rows < screen_rows)) {
    // The cells would be cut and wrapped: the message instead, the cursor
    // hidden; the cells are drawn in full once the size is right.
    too_small_ = true;
    buf_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    buf_ += too_small_message(columns, rows, SizeWait::during_run);
    cursor_shown_ = 0;
    term_row_ = -1;
    term_col_ = -1;
    return false;
  }
  too_small_ = false;
  buf_ += "\x1b[0m\x1b[H\x1b[2J";
  term_row_ = 0;
  term_col_ = 0;
  return true;
}

void TerminalDisplay::draw_cells(const ScreenCells& cells, bool full) {
  bool hid_cursor = false;
  for (int r = 0; r < screen_rows; ++r) {
    const auto& row = cells.cell[r];
    auto& drawn = drawn_[r];
    for (int c = 0; c < screen_columns; ++c) {
      if (!full && row[c] == drawn[c]) continue;
      if (!hid_cursor && cursor_shown_ != 0) {
        // Hidden while cells are drawn so that it does not run along.
        buf_ += "\x1b[?25l";
        cursor_shown_ = 0;
      }
      hid_cursor = true;
      rewrite_gap(row, r, c);
      if (term_row_ != r || term_col_ != c) append_move(r, c);
      if (sgr_attr_ != row[c].attr) append_sgr(row[c].attr);
      buf_ += cp437_glyph(row[c].ch);
      drawn[c] = row[c];
      // After the last column the terminal waits to wrap: its position is
      // not to be relied on.
      term_col_ = c + 1 < screen_columns ? c + 1 : -1;
    }
  }
}

void TerminalDisplay::rewrite_gap(const std::array<Cell, screen_columns>& row, int r, int c) {
  if (term_row_ != r || term_col_ < 0 || term_col_ >= c || c - term_col_ > max_rewrite_gap) return;
  for (int g = term_col_; g < c; ++g)
    if (row[g].attr != sgr_attr_) return;
  for (int g = term_col_; g < c; ++g) buf_ += cp437_glyph(row[g].ch);
  term_col_ = c;
}

void TerminalDisplay::place_cursor(const ScreenCells& cells) {
  // Always placed on the console's cursor cell, so that the shell goes on
  // there after the end; shown only when asked for.
  int want_row = cells.cursor_row - 1;
  int want_col = (cells.cursor_column > screen_columns ? screen_columns : cells.cursor_column) - 1;
  if (want_row < 0) want_row = 0;
  if (want_row >= screen_rows) want_row = screen_rows - 1;
  if (want_col < 0) want_col = 0;
  if (term_row_ != want_row || term_col_ != want_col) append_move(want_row, want_col);
  if (cells.cursor_visible) {
    if (caps_.cursor_shape) {
      int shape = cells.cursor_shape == CursorShape::half_block ? 2 : 4;
      if (cursor_shape_ != shape) {
        buf_ += "\x1b[";
        append_int(buf_, shape);
        buf_ += " q";
        cursor_shape_ = shape;
        note_cursor_shape_changed();
      }
    }
    if (cursor_shown_ != 1) {
      buf_ += "\x1b[?25h";
      cursor_shown_ = 1;
    }
  } else if (cursor_shown_ != 0) {
    buf_ += "\x1b[?25l";
    cursor_shown_ = 0;
  }
}

bool TerminalDisplay::present(const ScreenCells& cells) {
  const bool requested = full_redraw_requested.load(std::memory_order_relaxed);
  // Nothing is drawn while the message stands; the cells still count as
  // shown (they are drawn in full once the terminal is large enough).
  if (too_small_ && !requested) return true;
  std::uint64_t now = clock_();
  if (valid_ && now - last_draw_ms_ < min_interval_ms && !requested) return false;
  present_now(cells);
  return true;
}

void TerminalDisplay::present_now(const ScreenCells& cells) {
  last_draw_ms_ = clock_();
  build(cells);
  if (!buf_.empty()) out_.write(buf_);
}

void TerminalDisplay::bell() { out_.write("\a"); }

}  // namespace splarn::host
