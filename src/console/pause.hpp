// The timed pause, on the keyboard and the clock of the run
// (process.input).
#pragma once

#include <cstdint>

#include "host/clock.hpp"
#include "host/keyboard.hpp"

namespace splarn {

// The number of ticks a pause of `seconds` lasts; 0 = until a key.
std::uint32_t pause_ticks(std::int32_t seconds);

// Waits `seconds` (18.2 ticks each) or until a key is pressed; the key stays
// in the buffer for the next reader.
void pause_seconds(std::int32_t seconds);

}  // namespace splarn
