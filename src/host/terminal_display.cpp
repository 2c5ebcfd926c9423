// Drawing the cells on a terminal.
//
// State kept between drawings: the cells as last drawn, and what the
// terminal is known to be doing (the attribute it draws in, where its cursor
// is, whether the cursor is shown and in which shape).  -1 means unknown and
// forces the sequence to be sent.  After a full redraw request everything is
// unknown and every cell is sent.
//
// The sequences are those of terminal_sequences.hpp.
#include "host/terminal_display.hpp"

#include <cstring>
#include <utility>

#include "host/terminal.hpp"
#include "host/terminal_sequences.hpp"

namespace splarn::host {

namespace {

namespace sgr = sequence::sgr;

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

}  // namespace

TerminalDisplay::TerminalDisplay(ByteSink& out, TerminalCaps caps, MsClock clock, SizeProbe size,
                                 const GlyphTable* glyphs)
    : out_(out), caps_(std::move(caps)), clock_(clock), size_(size),
      glyphs_(glyphs != nullptr ? *glyphs : glyph_table("UTF-8", caps_.acs)) {
  for (const GlyphForm& g : glyphs_) uses_alternate_ = uses_alternate_ || g.alternate;
  buf_.reserve(32 * 1024);
}

void TerminalDisplay::append_glyph(std::uint8_t ch) {
  const GlyphForm& g = glyphs_[ch];
  if (g.alternate != alternate_on_) {
    buf_ += g.alternate ? caps_.acs.enter : caps_.acs.leave;
    alternate_on_ = g.alternate;
  }
  buf_ += g.text();
}

void TerminalDisplay::hide_cursor() {
  if (caps_.cursor_visibility) buf_ += sequence::cursor_hidden;
  cursor_shown_ = 0;
}

void TerminalDisplay::append_sgr(std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  int p[12];
  int n = 0;
  p[n++] = sgr::reset;
  if (caps_.colours == ColourMode::none) {
    if (fg >= 8 && caps_.bold) p[n++] = sgr::bold;
    if (bg != 0 && caps_.reverse) p[n++] = sgr::reverse;
    if (blink && caps_.blink) p[n++] = sgr::blink;
  } else {
    if (blink && caps_.blink) p[n++] = sgr::blink;
    if (caps_.colours == ColourMode::truecolor) {
      for (int layer = 0; layer < 2; ++layer) {
        const Rgb c = palette[layer == 0 ? fg : bg];
        p[n++] = layer == 0 ? sgr::rgb_foreground : sgr::rgb_background;
        p[n++] = sgr::rgb;
        p[n++] = c.r;
        p[n++] = c.g;
        p[n++] = c.b;
      }
    } else {
      p[n++] = (fg < 8 ? sgr::foreground : sgr::bright_foreground) + ansi_of_pc[fg & 7];
      p[n++] = sgr::background + ansi_of_pc[bg];
    }
  }
  sequence::append_sgr(buf_, p, n);
  sgr_attr_ = attr;
}

void TerminalDisplay::append_move(int row0, int col0) {
  sequence::append_move(buf_, row0 + 1, col0 + 1);
  term_row_ = row0;
  term_col_ = col0;
}

std::string TerminalDisplay::render(const ScreenCells& cells) {
  build(cells);
  return buf_;
}

void TerminalDisplay::build(const ScreenCells& cells) {
  buf_.clear();
  if (too_small_) return;  // the message stands until the next redraw
  const bool full = !valid_;
  if (full && !begin_full()) return;
  draw_cells(cells, full);
  // The shell, or whatever the terminal shows after the program, must not
  // find it in the alternate character set.
  if (alternate_on_) {
    buf_ += caps_.acs.leave;
    alternate_on_ = false;
  }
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
    buf_ += sequence::attributes_off;
    hide_cursor();
    buf_ += sequence::cursor_home;
    buf_ += sequence::erase_screen;
    buf_ += too_small_message(columns, rows, SizeWait::during_run);
    term_row_ = -1;
    term_col_ = -1;
    return false;
  }
  too_small_ = false;
  buf_ += sequence::clear_home;
  // The line-drawing set made ready (where the entry says how) once per
  // full drawing: a program run meanwhile may have changed it.
  if (uses_alternate_) buf_ += caps_.acs.enable;
  term_row_ = 0;
  term_col_ = 0;
  return true;
}

void TerminalDisplay::draw_cells(const ScreenCells& cells, bool full) {
  bool hid_cursor = false;
  for (int r = 0; r < screen_rows; ++r) {
    const auto& row = cells.cell[r];
    auto& drawn = drawn_[r];
    // Most rows of a drawing are as they were: one comparison of the row.
    static_assert(sizeof(Cell) == 2, "cells compared as bytes");
    if (!full && std::memcmp(row.data(), drawn.data(), sizeof row) == 0) continue;
    for (int c = 0; c < screen_columns; ++c) {
      if (!full && row[c] == drawn[c]) continue;
      if (!hid_cursor && cursor_shown_ != 0) {
        // Hidden while cells are drawn so that it does not run along.
        hide_cursor();
      }
      hid_cursor = true;
      rewrite_gap(row, r, c);
      if (term_row_ != r || term_col_ != c) append_move(r, c);
      if (sgr_attr_ != row[c].attr) append_sgr(row[c].attr);
      append_glyph(row[c].ch);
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
  for (int g = term_col_; g < c; ++g) append_glyph(row[g].ch);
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
      const int shape = cells.cursor_shape == CursorShape::half_block ? sequence::shape_steady_block
                                                                      : sequence::shape_steady_underline;
      if (cursor_shape_ != shape) {
        sequence::append_cursor_shape(buf_, shape);
        cursor_shape_ = shape;
        note_cursor_shape_changed();
      }
    }
    if (cursor_shown_ != 1) {
      if (caps_.cursor_visibility) buf_ += sequence::cursor_shown;
      cursor_shown_ = 1;
    }
  } else if (cursor_shown_ != 0) {
    hide_cursor();
  }
}

bool TerminalDisplay::present(const ScreenCells& cells) {
  // Nothing is drawn while the message stands; the cells still count as
  // shown (they are drawn in full once the terminal is large enough).
  if (too_small_) return true;
  std::uint64_t now = clock_();
  if (valid_ && now - last_draw_ms_ < min_interval_ms) return false;
  present_now(cells);
  return true;
}

void TerminalDisplay::present_now(const ScreenCells& cells) {
  last_draw_ms_ = clock_();
  build(cells);
  if (!buf_.empty()) out_.write(buf_);
}

void TerminalDisplay::redraw(const ScreenCells& cells) {
  invalidate();
  present_now(cells);
}

void TerminalDisplay::bell() { out_.write(sequence::bell); }

}  // namespace splarn::host
