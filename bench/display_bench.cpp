// Drawing the 80x25 screen on a terminal: the bytes of one full drawing
// (what a resize, a continue after a stop or the first drawing costs) and of
// one changed row (a progress line), in the 16 terminal colours and in 24-bit
// colour.  The drawing is built in memory; writing it to a terminal is the
// terminal's time, not the program's.
//
//   build-bench/display_bench
#include <benchmark/benchmark.h>

#include <string>

#include "host/screen.hpp"
#include "host/terminal_display.hpp"

namespace {

using namespace splarn::host;

class NullSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { written += bytes.size(); }
  std::size_t written = 0;
};

std::uint64_t fixed_clock() { return 0; }

// A screen like the program's: a frame in one colour over rows 1 to 9, lines
// of text in another below, every glyph of the code page somewhere.
ScreenCells program_like_screen() {
  ScreenCells cells;
  for (int r = 1; r <= screen_rows; ++r) {
    for (int c = 1; c <= screen_columns; ++c) {
      Cell& cell = cells.at(r, c);
      cell.ch = std::uint8_t((r * screen_columns + c) % 256);
      if (r <= 9) cell.attr = (c >= 15 && c <= 65 && r >= 3 && r <= 5) ? 0x1A : 0x1E;
      else cell.attr = 0x04;
    }
  }
  cells.touch_all();
  return cells;
}

// The worst case: every cell in a colour of its own.
ScreenCells every_cell_a_colour() {
  ScreenCells cells = program_like_screen();
  for (int r = 1; r <= screen_rows; ++r)
    for (int c = 1; c <= screen_columns; ++c) cells.at(r, c).attr = std::uint8_t(r * 7 + c * 13);
  cells.touch_all();
  return cells;
}

TerminalCaps caps_of(const benchmark::State& state) {
  TerminalCaps caps;
  caps.colours = state.range(0) ? ColourMode::truecolor : ColourMode::ansi16;
  return caps;
}

template <ScreenCells (*make)()>
void BM_FullDrawing(benchmark::State& state) {
  NullSink sink;
  TerminalDisplay display(sink, caps_of(state), fixed_clock);
  ScreenCells cells = make();
  std::size_t bytes = 0;
  for (auto _ : state) {
    display.invalidate();
    cells.touch_all();
    std::string out = display.render(cells);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FullDrawing<program_like_screen>)->Name("full_drawing/program_like")->Arg(0)->Arg(1);
BENCHMARK(BM_FullDrawing<every_cell_a_colour>)->Name("full_drawing/every_cell_a_colour")->Arg(0)->Arg(1);

void BM_OneChangedRow(benchmark::State& state) {
  NullSink sink;
  TerminalDisplay display(sink, caps_of(state), fixed_clock);
  ScreenCells cells = program_like_screen();
  display.render(cells);
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    // "Lines Counted:" and a number that changes in its last digits.
    std::string text = "Lines Counted:  " + std::to_string(1000000 + n++);
    for (std::size_t i = 0; i < text.size(); ++i) cells.at(12, int(i) + 1).ch = std::uint8_t(text[i]);
    cells.touch(12);
    std::string out = display.render(cells);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_OneChangedRow)->Name("one_changed_row")->Arg(0)->Arg(1);

}  // namespace
