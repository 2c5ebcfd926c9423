// The line scans: the two searches of a buffer that the line rules rest on.
//
// find_line_stop finds the next byte a line reader must look at (the line
// end and the bytes the rules treat specially); every byte before it is
// text that goes into the line as it stands.
//
// scan_plain_lines finds the run of whole plain lines at the front of a
// buffer: the lines that the line rules pass through unchanged, so that a
// copy or a count may take them as one block of bytes instead of one line
// at a time.  A plain line is its text (no CR, LF, NUL or 1Ah, at most
// byte_string_limit bytes, so a read of it can never fail) and CR LF.
// Every other line (a NUL dropped, an LF inside it, a CR that no LF
// follows, the 1Ah end mark, the last line without its end, a line too long
// for a string) is left to the line reader, and so is a line whose end is
// not yet in the buffer.
//
// Both come in one form per method (portable byte by byte, SSE2, AVX2,
// AVX-512), all giving the same answers; the program uses the best one the
// processor offers, chosen once at start.  The stop bytes and the plain
// line are those of CR LF line ends unless the call asks for Linux line
// ends (host/line_ends.hpp): then the one stop byte is the LF, and a plain
// line is any line whose text fits a string, ended by LF or CR LF (a CR
// just before the LF belongs to the line end), so that a copy passes every
// such line through unchanged.  line_scan.cpp keeps each way in one rules
// type that both scans and every method read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/line_ends.hpp"

namespace splarn {

struct PlainRun {
  std::size_t bytes = 0;       // the run's length, its last line end included
  std::uint64_t lines = 0;     // the whole lines in it
  std::size_t last_start = 0;  // where its last line begins (when lines > 0)
  std::size_t last_length = 0; // the length of that line's text, its end not included
};

enum class ScanKind : std::uint8_t { portable, sse2, avx2, avx512 };
inline constexpr ScanKind every_scan_kind[] = {ScanKind::portable, ScanKind::sse2, ScanKind::avx2,
                                               ScanKind::avx512};

// Whether this processor can run the method (portable: always).
bool scan_offered(ScanKind kind);

// The first byte in [p, end) that ends a run of plain line bytes: CR, LF,
// NUL, or the end mark 1Ah unless `mark_is_data`; with Linux line ends the
// LF alone.  `end` when there is none.
const std::uint8_t* find_line_stop(const std::uint8_t* p, const std::uint8_t* end, bool mark_is_data,
                                   host::LineEnds ends = host::LineEnds::crlf);

// The longest run of at most `most` whole plain lines at the front of
// [p, end).
PlainRun scan_plain_lines(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most,
                          host::LineEnds ends = host::LineEnds::crlf);

// The same scans by a given method, which this processor must offer (the
// tests hold the methods side by side).
const std::uint8_t* find_line_stop_by(ScanKind kind, const std::uint8_t* p, const std::uint8_t* end,
                                      bool mark_is_data, host::LineEnds ends = host::LineEnds::crlf);
PlainRun scan_plain_lines_by(ScanKind kind, const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most,
                             host::LineEnds ends = host::LineEnds::crlf);

}  // namespace splarn
