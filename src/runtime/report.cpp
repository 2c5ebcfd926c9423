/*
 * Turns an error code and call-site offset into the report text; report_error takes both from
 * process, so they must be set before it runs, and writes the whole text in one direct_write.
 */
#include "runtime/report.hpp"

#include "host/ascii.hpp"
#include "runtime/location.hpp"
#include "runtime/messages.hpp"
#include "runtime/process.hpp"

namespace splarn {

namespace {

void append_hex4(ByteString& s, std::uint16_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Highest digit first, zeros kept: 01AFh gives 0, 1, A, F. The shift must be signed, as it ends
  // the loop at -4.
  for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
}

}  // namespace

ByteString format_report(std::uint16_t code, std::uint16_t offset) {
  ByteString s(ascii::crlf);
  s += error_message(code);
  if (code < 0x9800) {
    if (code < 0x9400) {
      s += message_text(msg::in);
      s += message_text(msg::line);
      // Tests whether a label exists, not its value, so a label 0 would still be printed.
      if (auto label = line_label_of(offset)) {
        s += std::to_string(*label);
        s += message_text(msg::of);
      } else {
        s += message_text(msg::no_line_number_in);
      }
    }
    s += message_text(msg::module);
    s += module_name;
    s += message_text(msg::at_address);
    append_hex4(s, code_segment);
    s += ':';
    append_hex4(s, offset);
  }
  s += ascii::crlf;
  return s;
}

void report_error() { direct_write(format_report(process.current_error, process.location.offset)); }

}  // namespace splarn
