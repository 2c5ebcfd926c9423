// The scan for runs of whole plain lines.
//
// The vector scans take 64 bytes at a time as three bit masks (CR, LF, and
// the NUL and 1Ah bytes that no plain line holds).  A block belongs to a run
// of plain lines when it has no NUL or 1Ah and every LF stands right after
// a CR and every CR right before an LF; the CR of a block's last byte is
// carried into the next.  Then the LFs are the line ends: their count is
// the block's lines and the last one ends the run so far.  Anything else (a
// stray byte, a line too long, more lines than asked for, fewer than 64
// bytes left) hands over to the byte-by-byte scan, which goes on from the
// end of the last whole line and decides exactly; it never looks at more
// than one line and one block again.
#include "files/line_scan.hpp"

#include <algorithm>

#include "host/ascii.hpp"
#include "runtime/error.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SPLARN_X86_SCAN 1
#endif

namespace splarn {

namespace {

using ascii::cr;
using ascii::end_mark;
using ascii::lf;
using ascii::nul;

bool stops_line(std::uint8_t c) { return c == cr || c == lf || c == nul || c == end_mark; }

// Byte by byte from the end of `run` (its last whole line): one line at a
// time, each found whole or the run ends before it.
PlainRun scan_bytes(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most, PlainRun run) {
  const std::uint8_t* q = p + run.bytes;
  while (run.lines < most) {
    // The CR of a plain line comes at most byte_string_limit bytes in.
    const std::uint8_t* limit = end - q > std::ptrdiff_t(byte_string_limit) ? q + byte_string_limit + 1 : end;
    const std::uint8_t* s = q;
    while (s < limit && !stops_line(*s)) ++s;
    if (s == limit || *s != cr || end - s < 2 || s[1] != lf) break;
    run.last_start = std::size_t(q - p);
    q = s + 2;
    ++run.lines;
    run.bytes = std::size_t(q - p);
  }
  return run;
}

struct BlockMasks {
  std::uint64_t cr, lf, other;  // bit i: byte i of the block
};

// The runs of whole blocks, with the masks of each block from `load`.
template <class Load>
[[gnu::always_inline]] inline PlainRun scan_blocks(const std::uint8_t* p, const std::uint8_t* end,
                                                    std::uint64_t most, Load load) {
  PlainRun run;
  std::size_t at = 0;        // the block's offset
  std::uint64_t carry = 0;   // 1: the byte before the block is a CR
  while (std::size_t(end - p) - at >= 64) {
    const BlockMasks m = load(p + at);
    const std::uint64_t paired = (m.cr << 1) | carry;  // where an LF must stand
    if ((m.other | (m.lf ^ paired)) != 0) break;
    if (m.lf != 0) {
      const std::size_t first_end = at + std::size_t(__builtin_ctzll(m.lf)) + 1;
      if (first_end - run.bytes > byte_string_limit + 2) break;  // that line is too long
      const std::uint64_t n = std::uint64_t(__builtin_popcountll(m.lf));
      if (most - run.lines < n) break;
      const int last = 63 - __builtin_clzll(m.lf);
      const std::uint64_t before = m.lf & ~(std::uint64_t(1) << last);
      run.last_start = before != 0 ? at + std::size_t(63 - __builtin_clzll(before)) + 1 : run.bytes;
      run.lines += n;
      run.bytes = at + std::size_t(last) + 1;
    } else if (at + 64 - run.bytes > byte_string_limit + 2) {
      break;
    }
    carry = m.cr >> 63;
    at += 64;
  }
  return scan_bytes(p, end, most, run);
}

#if defined(SPLARN_X86_SCAN)

__attribute__((target("sse2"))) PlainRun scan_sse2(const std::uint8_t* p, const std::uint8_t* end,
                                                    std::uint64_t most) {
  const __m128i v_cr = _mm_set1_epi8(char(cr)), v_lf = _mm_set1_epi8(char(lf));
  const __m128i v_nul = _mm_setzero_si128(), v_mark = _mm_set1_epi8(char(end_mark));
  return scan_blocks(p, end, most, [&](const std::uint8_t* q) __attribute__((target("sse2"))) {
    BlockMasks m{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      const int shift = 16 * k;
      m.cr |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, v_cr)))) << shift;
      m.lf |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, v_lf)))) << shift;
      const __m128i o = _mm_or_si128(_mm_cmpeq_epi8(v, v_nul), _mm_cmpeq_epi8(v, v_mark));
      m.other |= std::uint64_t(unsigned(_mm_movemask_epi8(o))) << shift;
    }
    return m;
  });
}

__attribute__((target("avx2"))) PlainRun scan_avx2(const std::uint8_t* p, const std::uint8_t* end,
                                                    std::uint64_t most) {
  const __m256i v_cr = _mm256_set1_epi8(char(cr)), v_lf = _mm256_set1_epi8(char(lf));
  const __m256i v_nul = _mm256_setzero_si256(), v_mark = _mm256_set1_epi8(char(end_mark));
  return scan_blocks(p, end, most, [&](const std::uint8_t* q) __attribute__((target("avx2"))) {
    BlockMasks m{0, 0, 0};
    for (int k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 * k));
      const int shift = 32 * k;
      m.cr |= std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, v_cr)))) << shift;
      m.lf |= std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, v_lf)))) << shift;
      const __m256i o = _mm256_or_si256(_mm256_cmpeq_epi8(v, v_nul), _mm256_cmpeq_epi8(v, v_mark));
      m.other |= std::uint64_t(unsigned(_mm256_movemask_epi8(o))) << shift;
    }
    return m;
  });
}

bool offers(ScanKind kind) {
  __builtin_cpu_init();
  if (kind == ScanKind::avx2) return __builtin_cpu_supports("avx2");
  if (kind == ScanKind::sse2) return __builtin_cpu_supports("sse2");
  return true;
}

#else

bool offers(ScanKind kind) { return kind == ScanKind::portable; }

#endif

ScanKind pick_scan_kind() {
  if (offers(ScanKind::avx2)) return ScanKind::avx2;
  if (offers(ScanKind::sse2)) return ScanKind::sse2;
  return ScanKind::portable;
}

const ScanKind chosen = pick_scan_kind();

}  // namespace

PlainRun scan_plain_lines_by(ScanKind kind, const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most) {
  if (!offers(kind)) kind = ScanKind::portable;
#if defined(SPLARN_X86_SCAN)
  if (kind == ScanKind::avx2) return scan_avx2(p, end, most);
  if (kind == ScanKind::sse2) return scan_sse2(p, end, most);
#endif
  return scan_bytes(p, end, most, PlainRun{});
}

PlainRun scan_plain_lines(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most) {
#if defined(SPLARN_X86_SCAN)
  if (chosen == ScanKind::avx2) return scan_avx2(p, end, most);
  if (chosen == ScanKind::sse2) return scan_sse2(p, end, most);
#endif
  return scan_bytes(p, end, most, PlainRun{});
}

ScanKind chosen_scan_kind() { return chosen; }

}  // namespace splarn
