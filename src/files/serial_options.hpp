// The options of a serial port channel: the text after "COMn:" as the
// settings the port is opened with.
//
// The text is read in four steps: its tokens (blanks and tabs dropped
// anywhere, letters upper-cased, fields split at commas), up to four
// positional fields (speed, parity, data bits, stop bits; an empty one keeps
// its default), then keywords (RS, CS[n], DS[n], CD[n], OP[n], RB[n], TB[n],
// LF, PE, BIN or ASC; the first keyword ends the positional fields), then
// the defaults that depend on what was given.  Anything else is "Bad file
// name", and so is a value above 65535.
#pragma once

#include <string_view>

#include "host/serial.hpp"

namespace splarn {

host::SerialSettings parse_serial_options(std::string_view options);

}  // namespace splarn
