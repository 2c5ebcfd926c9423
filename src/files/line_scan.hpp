// The scan for runs of whole plain lines: the lines that the line rules
// pass through unchanged, so that a copy or a count may take them as one
// block of bytes instead of one line at a time.
//
// A plain line is its text (no CR, LF, NUL or 1Ah, at most byte_string_limit
// bytes, so a read of it can never fail) and CR LF.  Every other line (a NUL
// dropped, an LF inside it, a CR that no LF follows, the 1Ah end mark, the
// last line without its end, a line too long for a string) is left to the
// line reader, and so is a line whose end is not yet in the buffer.
//
// The scan looks at 64 bytes at a time with SSE2 or AVX2, chosen when the
// program starts by what the processor offers, and byte by byte where
// neither is known; all of them find the same runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace splarn {

struct PlainRun {
  std::size_t bytes = 0;       // the run's length, its last line end included
  std::uint64_t lines = 0;     // the whole lines in it
  std::size_t last_start = 0;  // where its last line begins (when lines > 0)
};

enum class ScanKind : std::uint8_t { portable, sse2, avx2, avx512 };

// The longest run of at most `most` whole plain lines at the front of
// [p, end).
PlainRun scan_plain_lines(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most);

// The same scan by a given method (the tests hold them side by side); a
// method this processor lacks falls back to the portable one.
PlainRun scan_plain_lines_by(ScanKind kind, const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most);

// The method scan_plain_lines uses on this processor.
ScanKind chosen_scan_kind();

}  // namespace splarn
