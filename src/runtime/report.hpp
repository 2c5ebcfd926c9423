// The run-time error report: one line, written by direct console output.
//
//   CR LF, the message, then for codes below 9800h
//     (codes below 9400h only) " in " "line " and either the line label and
//     " of ", or "No line number in ";
//     "module " "SPLARN  " " at address " SSSS ":" OOOO;
//   CR LF.
//
// SSSS is the code segment, OOOO the offset of the failing call site, both
// four upper-case hexadecimal digits.  The start-up codes (9800h and up)
// have no location part.
#pragma once

#include <cstdint>

#include "runtime/error.hpp"

namespace splarn {

// The program's name as the report writes it: filled up to 8 bytes.
constexpr std::string_view module_name = "SPLARN  ";

// The report of error `code` at call site `offset`.
ByteString format_report(std::uint16_t code, std::uint16_t offset);

// Writes the report of current_error at current_location.
void report_error();

}  // namespace splarn
