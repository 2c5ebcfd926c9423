// Reading the console's cells back as text, for the console floor tests.
#pragma once

#include <string>

#include "console/console.hpp"

namespace splarn::test {

// The 80 characters of a screen row (1-based), as stored in the cells.
inline std::string row_text(int row) {
  std::string s;
  for (int c = 1; c <= 80; ++c) s += char(console.cells.at(row, c).ch);
  return s;
}

// `s` filled out with blanks to a whole row.
inline std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

}  // namespace splarn::test
