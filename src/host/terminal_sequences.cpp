// The parameterised control sequences of terminal_sequences.hpp.
#include "host/terminal_sequences.hpp"

namespace splarn::host::sequence {

// Needs v >= 0; digits are stored lowest first, then copied backwards: 80 is held as 0, 8 and
// appended as 80.
void append_int(std::string& s, int v) {
  char tmp[12];
  int n = 0;
  // Tested after the body, so that 0 still gives one digit.
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) s += tmp[--n];
}

void append_move(std::string& s, int row, int column) {
  s += "\x1b[";
  append_int(s, row);
  s += ';';
  append_int(s, column);
  s += 'H';
}

void append_cursor_shape(std::string& s, int shape) {
  s += "\x1b[";
  append_int(s, shape);
  s += " q";
}

// With count 0 this sends a bare CSI m, which terminals take as a reset.
void append_sgr(std::string& s, const int* params, int count) {
  s += "\x1b[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) s += ';';
    append_int(s, params[i]);
  }
  s += 'm';
}

}  // namespace splarn::host::sequence
