// The 80x25 cell buffer of the text screen and the interface that shows it.
//
// Model: rows and columns count from 1 as the program sees them; the arrays
// are 0-based underneath.  ScreenCells is a plain value owned by the console
// (src/console); the console is the only writer.  A Display turns the cells
// into something a person sees (a terminal, or nothing at all in tests) and
// never changes them.
//
// Invariants: 1 <= cursor_row <= rows, 1 <= cursor_column <= columns + 1
// (the console's line-full state, which a display shows on column C; this
// is the console's one cursor); dirty_low..dirty_high
// bound every row written since the last present() (dirty_low > dirty_high
// means nothing changed).
#pragma once

#include <array>
#include <cstdint>

namespace splarn::host {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { underline, half_block };

struct ScreenCells {
  std::array<std::array<Cell, screen_columns>, screen_rows> cell{};
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::underline;
  int dirty_low = 0;   // 0-based rows; low > high: nothing dirty
  int dirty_high = screen_rows - 1;

  Cell& at(int row, int column) { return cell[row - 1][column - 1]; }
  const Cell& at(int row, int column) const { return cell[row - 1][column - 1]; }
  void touch(int row) {
    if (row - 1 < dirty_low) dirty_low = row - 1;
    if (row - 1 > dirty_high) dirty_high = row - 1;
  }
  void touch_all() { dirty_low = 0; dirty_high = screen_rows - 1; }
  void clean() { dirty_low = screen_rows; dirty_high = -1; }
};

// Shows the cells.  present() may be called very often (after every print
// step); an implementation decides itself whether enough time has passed to
// draw (batching), and returns whether it drew.  present_now() draws every
// pending change at once; the console calls it before every wait and at the
// end.  The console, told what was drawn, marks the cells clean itself.
// redraw() draws every cell again at once, since what the terminal shows is
// no longer known (a resize, a resume: the serve step of redraw.hpp).
class Display {
 public:
  virtual ~Display() = default;
  virtual bool present(const ScreenCells& cells) = 0;
  virtual void present_now(const ScreenCells& cells) = 0;
  virtual void redraw(const ScreenCells& cells) = 0;
  virtual void bell() = 0;
};

// A display that shows nothing and counts bells: the tests' twin, and the
// display used when standard output is not a terminal.
class MemoryDisplay final : public Display {
 public:
  bool present(const ScreenCells&) override {
    ++presents;
    return true;
  }
  void present_now(const ScreenCells&) override { ++full_presents; }
  void redraw(const ScreenCells&) override {
    ++full_presents;
    ++redraws;
  }
  void bell() override { ++bells; }
  int bells = 0;
  long presents = 0;
  long full_presents = 0;  // present_now and redraw
  long redraws = 0;
};

}  // namespace splarn::host
