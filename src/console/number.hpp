// The display form of single-precision numbers.
#pragma once

#include "runtime/error.hpp"

namespace splarn {

// Sign character (" " or "-") and body: " 1", " 2.5", " 1E+07", " .5".
ByteString format_single(float v);

// One item: format_single(v) + " ", then the end of the print statement.
void print_number_line(float v);

}  // namespace splarn
