// The display form of single-precision numbers.
#pragma once

#include "runtime/error.hpp"

namespace splarn {

// Sign character (" " or "-") and body: " 1", " 2.5", " 1E+07", " .5".
ByteString format_single(float v);

// One item: format_single(v) + " ", then the end of the print statement.
void print_number_line(float v);

// format_single without its shortcut for whole numbers: always through the
// 16-digit decimal expansion.  format_single must agree with it everywhere;
// the tests hold the two side by side.
ByteString format_single_by_digits(float v);

}  // namespace splarn
