// The 80x25 cell buffer of the text screen and the interface that shows it.
//
// Model: rows and columns count from 1 as the program sees them; the arrays
// are 0-based underneath.  ScreenCells is a plain value owned by the console
// (src/console); the console is the only writer.  A Display turns the cells
// into something a person sees (a terminal, or nothing at all in tests) and
// never changes them.
//
// Invariants: 1 <= cursor_row <= rows, 1 <= cursor_column <= columns (the
// console's line-full column C+1 is shown on column C); dirty_low..dirty_high
// bound every row written since the last present() (dirty_low > dirty_high
// means nothing changed).
#pragma once

#include <array>
#include <atomic>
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

// Set from signal handlers (SIGWINCH, SIGCONT) and by the terminal's size
// check: the next drawing is a full one.  Read with one relaxed load by the
// flow's long stretches of work, so that they draw it on their way.
// (Defined in terminal_display.cpp.)
extern std::atomic<bool> full_redraw_requested;

// Shows the cells.  present() may be called very often (after every print
// step); an implementation decides itself whether enough time has passed to
// draw (batching), and returns whether it drew.  present_now() draws every
// pending change at once; the console calls it before every wait and at the
// end.  The console, told what was drawn, marks the cells clean itself.
class Display {
 public:
  virtual ~Display() = default;
  virtual bool present(const ScreenCells& cells) = 0;
  virtual void present_now(const ScreenCells& cells) = 0;
  virtual void bell() = 0;
};

// A display that shows nothing and counts bells: the tests' twin, and the
// display used when standard output is not a terminal.
class MemoryDisplay final : public Display {
 public:
  // Every drawing of nothing is a full one.
  bool present(const ScreenCells&) override {
    if (full_redraw_requested.load(std::memory_order_relaxed)) full_redraw_requested.store(false);
    ++presents;
    return true;
  }
  void present_now(const ScreenCells&) override {
    full_redraw_requested.store(false);
    ++full_presents;
  }
  void bell() override { ++bells; }
  int bells = 0;
  long presents = 0;
  long full_presents = 0;
};

}  // namespace splarn::host
