// Draws the 80x25 cells into the top-left corner of a terminal.
//
// Each drawing compares the cells with what was drawn last and sends only
// the cells that changed, built in one buffer and written with one write().
// Colours: the 16 PC colours as 24-bit SGR when the terminal says it has
// them (COLORTERM truecolor or 24bit), otherwise the 16 ANSI colours (bright
// ones as 90-97 / 100-107); attribute bit 7 as blinking text.  With NO_COLOR
// set (not empty) no colour is sent at all: the terminal's own colours, a
// bright foreground as bold, a background other than black as reverse
// video, so the panels stay readable.  The cursor is
// shown only while the cells ask for it, as a steady underline, or a steady
// block for the half block of insert mode where terminfo says the terminal
// can change the cursor's shape (Ss).
//
// present() draws at most about 60 times a second; present_now() draws what
// is pending at once.  redraw() (after a resize or a stop) clears the
// terminal and draws every cell.  Before a full drawing the display asks the
// terminal's size: while it is smaller than 80 by 25 the too-small message
// stands there instead of the cells and nothing else is sent; the next
// redraw after it is large enough again draws the cells in full.
//
// The bytes sent are those of terminal_sequences.hpp, and only those the
// terminal's entry has (terminal_caps.hpp); the glyphs go out in the
// locale's character set (charset.hpp): in UTF-8, or through the alternate
// character set, the locale's own bytes and ASCII look-alikes.
//
// One drawing in three steps: the cells that changed (draw_cells, with
// short unchanged gaps rewritten instead of moving: rewrite_gap), then the
// cursor (place_cursor).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/charset.hpp"
#include "host/clock.hpp"
#include "host/io.hpp"
#include "host/screen.hpp"
#include "host/terminal_caps.hpp"

namespace splarn::host {

// The terminal's size in columns and rows; false when it cannot be told.
using SizeProbe = bool (*)(int& columns, int& rows);

class TerminalDisplay final : public Display {
 public:
  // `out` receives every drawing (the display terminal's emitter).  `size`
  // tells the terminal's size; null: always large enough.  `glyphs`: how
  // each glyph is sent (charset.hpp); null: as UTF-8.
  TerminalDisplay(ByteSink& out, TerminalCaps caps, MsClock clock = monotonic_ms,
                  SizeProbe size = nullptr, const GlyphTable* glyphs = nullptr);

  bool present(const ScreenCells& cells) override;
  void present_now(const ScreenCells& cells) override;
  void redraw(const ScreenCells& cells) override;
  void bell() override;

  // The next drawing looks at the terminal's size again, clears the
  // terminal and draws every cell (or the too-small message).
  void invalidate() {
    valid_ = false;
    too_small_ = false;
  }

  // The bytes of one drawing, without sending them (for tests and
  // measurements); updates what counts as drawn.
  std::string render(const ScreenCells& cells);

  // The too-small message stands instead of the cells.
  bool too_small() const { return too_small_; }

  static constexpr std::uint64_t min_interval_ms = 16;

 private:
  void build(const ScreenCells& cells);  // one drawing into buf_
  // A full drawing is due: false when the terminal is too small (the
  // message is then in buf_ instead).
  bool begin_full();
  void draw_cells(const ScreenCells& cells, bool full);
  // Reaches column `c` of row `r` by rewriting the cells between the
  // terminal's cursor and it, when they are few and in the attribute set.
  void rewrite_gap(const std::array<Cell, screen_columns>& row, int r, int c);
  void place_cursor(const ScreenCells& cells);
  void append_sgr(std::uint8_t attr);
  void append_move(int row0, int col0);
  // The glyph of `ch`, switching the alternate character set on or off.
  void append_glyph(std::uint8_t ch);
  void hide_cursor();

  ByteSink& out_;
  TerminalCaps caps_;
  MsClock clock_;
  SizeProbe size_;
  std::uint64_t last_draw_ms_ = 0;
  bool valid_ = false;  // drawn_ and the terminal state below are known
  bool too_small_ = false;
  std::array<std::array<Cell, screen_columns>, screen_rows> drawn_{};
  int sgr_attr_ = -1;        // attribute the terminal draws in; -1 unknown
  int term_row_ = -1;        // 0-based terminal cursor; -1 unknown
  int term_col_ = -1;
  int cursor_shown_ = -1;    // -1 unknown
  int cursor_shape_ = -1;
  // The alternate character set is on: only inside a drawing, which
  // always leaves it off again.
  bool alternate_on_ = false;
  bool uses_alternate_ = false;  // some glyph of the table is in it
  GlyphTable glyphs_;
  std::string buf_;
};

}  // namespace splarn::host
