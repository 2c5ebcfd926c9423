// The message table: every text the run-time services can show, keyed by
// message number.  Ordinary errors (codes 1..255) are filed under 1000h +
// code; the services' own codes (800Dh, 9800h) and the report pieces are
// their own numbers.  A number the table lacks reads as "Unprintable error".
#pragma once

#include <cstdint>
#include <string_view>

namespace splarn {

namespace msg {
constexpr std::uint16_t hit_any_key = 0x8007;
constexpr std::uint16_t in = 0x8008;
constexpr std::uint16_t of = 0x8009;
constexpr std::uint16_t line = 0x800A;
constexpr std::uint16_t module = 0x800B;
constexpr std::uint16_t at_address = 0x800C;
constexpr std::uint16_t break_text = 0x800D;
constexpr std::uint16_t no_line_number_in = 0x9400;
constexpr std::uint16_t unprintable = 0x10FF;
}  // namespace msg

// The message number under which the text of error `code` is filed.
constexpr std::uint16_t message_number(std::uint16_t code) {
  return code < 0x100 ? std::uint16_t(0x1000 + code) : code;
}

// The text filed under `number`, or "Unprintable error" when there is none.
std::string_view message_text(std::uint16_t number);

// The message of error `code` (message_text of its message number).
inline std::string_view error_message(std::uint16_t code) { return message_text(message_number(code)); }

}  // namespace splarn
