// Fuzzes the number display form: four input bytes as the bit pattern of a
// single-precision value.  format_single, its digit-by-digit path without
// the whole-number shortcut and the independent long-arithmetic reference
// must give the same text, byte for byte; for a finite value that text is 2
// to 13 bytes, a sign character then the body.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/number.hpp"
#include "support/number_reference.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace splarn;

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t bits;
  std::memcpy(&bits, data, 4);
  const float v = std::bit_cast<float>(bits);
  const std::string want = test::reference_format(v).text;
  const std::string got = format_single(v);
  FUZZ_CHECK(got == want);
  FUZZ_CHECK(format_single_by_digits(v) == want);
  if (std::isfinite(v)) {
    FUZZ_CHECK(got.size() >= 2 && got.size() <= 13);
    FUZZ_CHECK(got[0] == (std::signbit(v) && v != 0 ? '-' : ' '));
  }
  return 0;
}
