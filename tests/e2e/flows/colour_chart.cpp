// A test program for the end-to-end tests: the real host around a flow that
// fills the screen with every attribute byte and every glyph, so that
// terminals can be compared cell by cell on all of them.
//
//   rows 1 to 8     background 0 to 7; in each, for foreground 0 to 31
//                   (16 to 31 blinking) two cells: the foreground's hex digit
//                   (of foreground mod 16) and "b" when blinking, "." when not
//   rows 10 to 17   the 256 character bytes, 32 a row from column 1, in
//                   7 on 0, drawn as glyphs (the control bytes as pictures)
//
// Then the cursor goes to row 20, column 1 and the program ends normally.
#include "console/console.hpp"
#include "runtime/break.hpp"
#include "runtime/location.hpp"
#include "runtime/process.hpp"
#include "wiring/wiring.hpp"

namespace {

void colour_chart() {
  static constexpr char hex[] = "0123456789abcdef";
  splarn::statement();
  for (int bg = 0; bg < 8; ++bg) {
    splarn::locate(bg + 1, 1);
    for (int fg = 0; fg < 32; ++fg) {
      splarn::set_colours(fg, bg);
      splarn::screen_glyph(std::uint8_t(hex[fg % 16]));
      splarn::screen_glyph(fg >= 16 ? 'b' : '.');
    }
  }
  splarn::set_colours(7, 0);
  for (int b = 0; b < 256; ++b) {
    if (b % 32 == 0) splarn::locate(10 + b / 32, 1);
    splarn::screen_glyph(std::uint8_t(b));
  }
  splarn::locate(20, 1);
  splarn::statement();
  splarn::end_program();
}

}  // namespace

int main(int argc, char** argv) { splarn::run_on_host(argc, argv, colour_chart); }
