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

// The masks of one 64-byte block: bit i for byte i.  `other` is only told
// apart from zero (a NUL or 1Ah somewhere).
struct BlockMasks {
  std::uint64_t cr, lf;
  bool other;
};

constexpr std::size_t unknown = ~std::size_t(0);

// The runs of whole blocks, with the masks of each block from `load`.
template <class Load>
[[gnu::always_inline]] inline PlainRun scan_blocks(const std::uint8_t* p, const std::uint8_t* end,
                                                    std::uint64_t most, Load load) {
  PlainRun run;
  run.last_start = unknown;
  std::size_t at = 0;        // the block's offset
  std::uint64_t carry = 0;   // 1: the byte before the block is a CR
  // Four blocks at a time while all of them are plain, hold fewer lines
  // than are still wanted and no line among them can be too long: one
  // test for the four, one count, the last line end from the last block
  // with one.  Anything else goes to the block-by-block loop below from
  // the first of the four.
  while (std::size_t(end - p) - at >= 256 && at + 256 - run.bytes <= byte_string_limit + 2) {
    const BlockMasks m0 = load(p + at), m1 = load(p + at + 64), m2 = load(p + at + 128), m3 = load(p + at + 192);
    const std::uint64_t wrong = (m0.lf ^ ((m0.cr << 1) | carry)) | (m1.lf ^ ((m1.cr << 1) | (m0.cr >> 63))) |
                                (m2.lf ^ ((m2.cr << 1) | (m1.cr >> 63))) | (m3.lf ^ ((m3.cr << 1) | (m2.cr >> 63)));
    if (wrong != 0 || (m0.other | m1.other | m2.other | m3.other)) break;
    const std::uint64_t n = std::uint64_t(__builtin_popcountll(m0.lf) + __builtin_popcountll(m1.lf) +
                                          __builtin_popcountll(m2.lf) + __builtin_popcountll(m3.lf));
    if (most - run.lines < n) break;
    if (n != 0) {
      run.lines += n;
      const std::size_t last = m3.lf ? 192 : m2.lf ? 128 : m1.lf ? 64 : 0;
      const std::uint64_t lf = m3.lf ? m3.lf : m2.lf ? m2.lf : m1.lf ? m1.lf : m0.lf;
      run.bytes = at + last + 64 - std::size_t(__builtin_clzll(lf));
    }
    carry = m3.cr >> 63;
    at += 256;
  }
  while (std::size_t(end - p) - at >= 64) {
    const BlockMasks m = load(p + at);
    // Every LF right after a CR and every CR right before an LF: the LFs
    // stand exactly where the CRs point.
    if (m.other || m.lf != ((m.cr << 1) | carry)) break;
    // A line of more than byte_string_limit bytes may end in this block.
    const bool long_line = at + 64 - run.bytes > byte_string_limit + 2;
    if (m.lf != 0) {
      if (long_line && at + std::size_t(__builtin_ctzll(m.lf)) + 1 - run.bytes > byte_string_limit + 2) break;
      const std::uint64_t n = std::uint64_t(__builtin_popcountll(m.lf));
      if (most - run.lines < n) break;
      run.lines += n;
      run.bytes = at + 64 - std::size_t(__builtin_clzll(m.lf));
    } else if (long_line) {
      break;
    }
    carry = m.cr >> 63;
    at += 64;
  }
  run = scan_bytes(p, end, most, run);
  if (run.last_start == unknown) {
    // The last line came from a block: it begins after the LF before it.
    std::size_t i = run.lines > 0 ? run.bytes - 2 : 0;
    while (i > 0 && p[i - 1] != lf) --i;
    run.last_start = i;
  }
  return run;
}

#if defined(SPLARN_X86_SCAN)

__attribute__((target("sse2"))) PlainRun scan_sse2(const std::uint8_t* p, const std::uint8_t* end,
                                                    std::uint64_t most) {
  const __m128i v_cr = _mm_set1_epi8(char(cr)), v_lf = _mm_set1_epi8(char(lf));
  const __m128i v_nul = _mm_setzero_si128(), v_mark = _mm_set1_epi8(char(end_mark));
  return scan_blocks(p, end, most, [&](const std::uint8_t* q) __attribute__((target("sse2"))) {
    const __m128i* v = reinterpret_cast<const __m128i*>(q);
    const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1), c = _mm_loadu_si128(v + 2),
                  d = _mm_loadu_si128(v + 3);
    auto bits = [&](__m128i x, __m128i want) {
      return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, want))));
    };
    auto odd = [&](__m128i x) { return _mm_or_si128(_mm_cmpeq_epi8(x, v_nul), _mm_cmpeq_epi8(x, v_mark)); };
    const __m128i o = _mm_or_si128(_mm_or_si128(odd(a), odd(b)), _mm_or_si128(odd(c), odd(d)));
    return BlockMasks{bits(a, v_cr) | bits(b, v_cr) << 16 | bits(c, v_cr) << 32 | bits(d, v_cr) << 48,
                      bits(a, v_lf) | bits(b, v_lf) << 16 | bits(c, v_lf) << 32 | bits(d, v_lf) << 48,
                      _mm_movemask_epi8(o) != 0};
  });
}

__attribute__((target("avx2"))) PlainRun scan_avx2(const std::uint8_t* p, const std::uint8_t* end,
                                                    std::uint64_t most) {
  const __m256i v_cr = _mm256_set1_epi8(char(cr)), v_lf = _mm256_set1_epi8(char(lf));
  const __m256i v_nul = _mm256_setzero_si256(), v_mark = _mm256_set1_epi8(char(end_mark));
  return scan_blocks(p, end, most, [&](const std::uint8_t* q) __attribute__((target("avx2"))) {
    const __m256i* v = reinterpret_cast<const __m256i*>(q);
    const __m256i a = _mm256_loadu_si256(v), b = _mm256_loadu_si256(v + 1);
    auto bits = [&](__m256i x, __m256i want) __attribute__((target("avx2"))) {
      return std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, want))));
    };
    const __m256i o = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, v_nul), _mm256_cmpeq_epi8(a, v_mark)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(b, v_nul), _mm256_cmpeq_epi8(b, v_mark)));
    return BlockMasks{bits(a, v_cr) | bits(b, v_cr) << 32, bits(a, v_lf) | bits(b, v_lf) << 32,
                      !_mm256_testz_si256(o, o)};
  });
}

// One 64-byte register a block: the compares give the masks themselves.
__attribute__((target("avx512bw"))) PlainRun scan_avx512(const std::uint8_t* p, const std::uint8_t* end,
                                                          std::uint64_t most) {
  const __m512i v_cr = _mm512_set1_epi8(char(cr)), v_lf = _mm512_set1_epi8(char(lf));
  const __m512i v_mark = _mm512_set1_epi8(char(end_mark));
  return scan_blocks(p, end, most, [&](const std::uint8_t* q) __attribute__((target("avx512bw"))) {
    const __m512i a = _mm512_loadu_si512(q);
    const __mmask64 other = _mm512_testn_epi8_mask(a, a) | _mm512_cmpeq_epi8_mask(a, v_mark);
    return BlockMasks{std::uint64_t(_mm512_cmpeq_epi8_mask(a, v_cr)), std::uint64_t(_mm512_cmpeq_epi8_mask(a, v_lf)),
                      other != 0};
  });
}

bool offers(ScanKind kind) {
  __builtin_cpu_init();
  if (kind == ScanKind::avx512) return __builtin_cpu_supports("avx512bw");
  if (kind == ScanKind::avx2) return __builtin_cpu_supports("avx2");
  if (kind == ScanKind::sse2) return __builtin_cpu_supports("sse2");
  return true;
}

#else

bool offers(ScanKind kind) { return kind == ScanKind::portable; }

#endif

ScanKind pick_scan_kind() {
  if (offers(ScanKind::avx512)) return ScanKind::avx512;
  if (offers(ScanKind::avx2)) return ScanKind::avx2;
  if (offers(ScanKind::sse2)) return ScanKind::sse2;
  return ScanKind::portable;
}

const ScanKind chosen = pick_scan_kind();

}  // namespace

PlainRun scan_plain_lines_by(ScanKind kind, const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most) {
  if (!offers(kind)) kind = ScanKind::portable;
#if defined(SPLARN_X86_SCAN)
  if (kind == ScanKind::avx512) return scan_avx512(p, end, most);
  if (kind == ScanKind::avx2) return scan_avx2(p, end, most);
  if (kind == ScanKind::sse2) return scan_sse2(p, end, most);
#endif
  return scan_bytes(p, end, most, PlainRun{});
}

PlainRun scan_plain_lines(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most) {
#if defined(SPLARN_X86_SCAN)
  if (chosen == ScanKind::avx512) return scan_avx512(p, end, most);
  if (chosen == ScanKind::avx2) return scan_avx2(p, end, most);
  if (chosen == ScanKind::sse2) return scan_sse2(p, end, most);
#endif
  return scan_bytes(p, end, most, PlainRun{});
}

ScanKind chosen_scan_kind() { return chosen; }

}  // namespace splarn
