// Fuzzes the serial port options (the text after "COM1:") over arbitrary
// bytes.  Either the options are refused with "Bad file name", or every
// setting is one the port can take: a speed and every time and buffer size
// from 0 to 65535, parity N, O, E, M or S, 5 to 8 data bits, 1, 1.5 or 2
// stop bits.  Letter case and blanks or tabs anywhere change nothing, and
// the settings written out again as options give the same settings back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "files/serial_options.hpp"
#include "fuzz/fuzz_check.hpp"
#include "runtime/error.hpp"

using namespace splarn;

namespace {

bool same(const host::SerialSettings& a, const host::SerialSettings& b) {
  return a.speed == b.speed && a.parity == b.parity && a.data_bits == b.data_bits &&
         a.stop_half_bits == b.stop_half_bits && a.suppress_rts == b.suppress_rts &&
         a.cts_ms == b.cts_ms && a.dsr_ms == b.dsr_ms && a.cd_ms == b.cd_ms &&
         a.open_ms == b.open_ms && a.receive_buffer == b.receive_buffer &&
         a.transmit_buffer == b.transmit_buffer && a.line_feed == b.line_feed &&
         a.parity_check == b.parity_check && a.ascii == b.ascii;
}

// The settings, or nullopt when the options are refused; any other error is
// a fault.
std::optional<host::SerialSettings> parse(const std::string& options) {
  try {
    return parse_serial_options(options);
  } catch (const RunTimeError& e) {
    FUZZ_CHECK(e.code == err::bad_file_name);
    return std::nullopt;
  }
}

void check_allowed(const host::SerialSettings& s) {
  FUZZ_CHECK(s.speed <= 65535);
  FUZZ_CHECK(s.parity != 0 && std::strchr("NOEMS", s.parity) != nullptr);
  FUZZ_CHECK(s.data_bits >= 5 && s.data_bits <= 8);
  FUZZ_CHECK(s.stop_half_bits >= 2 && s.stop_half_bits <= 4);
  for (std::uint32_t v : {s.cts_ms, s.dsr_ms, s.cd_ms, s.open_ms, s.receive_buffer, s.transmit_buffer})
    FUZZ_CHECK(v <= 65535);
}

// Every option given explicitly.
std::string written_out(const host::SerialSettings& s) {
  static const char* const stops[] = {"1", "1.5", "2"};
  std::string o = std::to_string(s.speed) + "," + s.parity + "," + std::to_string(s.data_bits) + "," +
                  stops[s.stop_half_bits - 2];
  o += ",CS" + std::to_string(s.cts_ms) + ",DS" + std::to_string(s.dsr_ms) + ",CD" +
       std::to_string(s.cd_ms) + ",OP" + std::to_string(s.open_ms) + ",RB" +
       std::to_string(s.receive_buffer) + ",TB" + std::to_string(s.transmit_buffer);
  if (s.suppress_rts) o += ",RS";
  if (s.line_feed) o += ",LF";
  if (s.parity_check) o += ",PE";
  o += s.ascii ? ",ASC" : ",BIN";
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string options(reinterpret_cast<const char*>(data), size);
  const std::optional<host::SerialSettings> s = parse(options);

  // The other letter case, and a blank or a tab between every two bytes.
  std::string flipped = options, spaced = "\t";
  for (char& c : flipped) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    else if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    spaced += options[i];
    spaced += (i % 2) ? ' ' : '\t';
  }
  for (const std::string& variant : {flipped, spaced}) {
    const std::optional<host::SerialSettings> v = parse(variant);
    FUZZ_CHECK(v.has_value() == s.has_value());
    if (s) FUZZ_CHECK(same(*v, *s));
  }

  if (!s) return 0;
  check_allowed(*s);
  const std::optional<host::SerialSettings> again = parse(written_out(*s));
  FUZZ_CHECK(again.has_value() && same(*again, *s));
  return 0;
}
