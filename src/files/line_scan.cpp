// The line scans, by method.
//
// What the scans look for is a rules type (CrLfRules and LfRules below): the bytes
// that stop a run of text, what a line end is, and, for the vector scans,
// the bit masks of a 64-byte block and when a block holds only plain lines.
// The block walk (scan_blocks) and the byte-by-byte walk (scan_bytes) read
// nothing else, so another way of ending lines is another rules type, its
// block loaders and one more row of the method table at the end.
//
// The vector plain-line scans take 64 bytes at a time as bit masks.  A
// block belongs to a run of plain lines when the rules say so (for CR LF:
// no NUL or 1Ah, every LF right after a CR and every CR right before an LF,
// the CR of a block's last byte carried into the next).  Then the line ends
// are its lines and the last one ends the run so far.  Anything else (a
// stray byte, a line too long, more lines than asked for, fewer than 64
// bytes left) hands over to the byte-by-byte scan, which goes on from the
// end of the last whole line and decides exactly; it never looks at more
// than one line and one block again.
#include "files/line_scan.hpp"

#include <algorithm>
#include <cstring>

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

// ---- The rules of CR LF line ends --------------------------------------

struct CrLfRules {
  // The bytes of one 64-byte block, bit i for byte i.  `other` is only told
  // apart from zero (a NUL or 1Ah somewhere).
  struct Masks {
    std::uint64_t cr, lf;
    bool other;
  };
  static constexpr std::size_t end_length = 2;  // CR LF, from the stop byte on
  static constexpr std::uint8_t end_byte = lf;  // the last byte of a line end
  // The stop byte of a plain line comes at most this many bytes in, and a
  // line of at most `longest` bytes, its end included, always fits a string.
  static constexpr std::size_t stop_within = byte_string_limit;
  static constexpr std::size_t longest = byte_string_limit + 2;
  // A byte that no plain line's text holds.
  static bool stops_text(std::uint8_t c) { return c == cr || c == lf || c == nul || c == end_mark; }
  // A byte the line reader must look at (1Ah is data on a character device).
  static bool stops_reader(std::uint8_t c, bool mark_is_data) {
    return c == cr || c == lf || c == nul || (c == end_mark && !mark_is_data);
  }
  // Whether the stop byte at s (q <= s < end, at most stop_within bytes
  // after the line's start q) begins a line end whole in [s, end).
  static bool line_end_at(const std::uint8_t*, const std::uint8_t* s, const std::uint8_t* end) {
    return *s == cr && end - s >= 2 && s[1] == lf;
  }
  // The length of the text of the line [q, line_end) (its end included).
  static std::size_t text_length(const std::uint8_t* q, const std::uint8_t* line_end) {
    return std::size_t(line_end - q) - 2;
  }
  // What a block carries into the next (its last byte is a CR).
  static std::uint64_t carry(const Masks& m) { return m.cr >> 63; }
  // Whether the block, after a block that carries `carry`, holds only the
  // text and the ends of plain lines.
  static bool plain(const Masks& m, std::uint64_t carry) { return !m.other && m.lf == ((m.cr << 1) | carry); }
  // The block's line ends: bit i for a line end whose last byte is byte i.
  static std::uint64_t ends(const Masks& m) { return m.lf; }
};

// ---- The rules of Linux line ends -----------------------------------------

// A line ends at a LF, a CR just before it belonging to the line end, and
// every other byte is text: every line whose text fits a string is plain,
// and the run is every whole line up to the last LF within `most` lines.
struct LfRules {
  struct Masks {
    std::uint64_t lf;
  };
  static constexpr std::size_t end_length = 1;  // the LF, from the stop byte on
  static constexpr std::uint8_t end_byte = lf;
  // 32767 bytes of text, then a CR and the LF: the LF at 32768 bytes in.  A
  // line of 32768 bytes and its LF fits whatever its last byte is.
  static constexpr std::size_t stop_within = byte_string_limit + 1;
  static constexpr std::size_t longest = byte_string_limit + 1;
  static bool stops_text(std::uint8_t c) { return c == lf; }
  static bool line_end_at(const std::uint8_t* q, const std::uint8_t* s, const std::uint8_t*) {
    return std::size_t(s - q) <= byte_string_limit || s[-1] == cr;
  }
  static std::size_t text_length(const std::uint8_t* q, const std::uint8_t* line_end) {
    const std::size_t n = std::size_t(line_end - q) - 1;
    return n > 0 && q[n - 1] == cr ? n - 1 : n;
  }
  static std::uint64_t carry(const Masks&) { return 0; }
  static bool plain(const Masks&, std::uint64_t) { return true; }
  static std::uint64_t ends(const Masks& m) { return m.lf; }
};

// ---- The block and byte walks, for any rules ----------------------------

// Byte by byte from the end of `run` (its last whole line): one line at a
// time, each found whole or the run ends before it.
template <class Rules>
PlainRun scan_bytes(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most, PlainRun run) {
  const std::uint8_t* q = p + run.bytes;
  while (run.lines < most) {
    // The line end of a plain line comes at most Rules::stop_within bytes in.
    const std::uint8_t* limit = end - q > std::ptrdiff_t(Rules::stop_within) ? q + Rules::stop_within + 1 : end;
    const std::uint8_t* s = q;
    while (s < limit && !Rules::stops_text(*s)) ++s;
    if (s == limit || !Rules::line_end_at(q, s, end)) break;
    run.last_start = std::size_t(q - p);
    q = s + Rules::end_length;
    ++run.lines;
    run.bytes = std::size_t(q - p);
  }
  return run;
}

constexpr std::size_t unknown = ~std::size_t(0);

// The runs of whole blocks, with the masks of each block from `load`.
template <class Rules, class Load>
[[gnu::always_inline]] inline PlainRun scan_blocks(const std::uint8_t* p, const std::uint8_t* end,
                                                    std::uint64_t most, Load load) {
  constexpr std::size_t longest = Rules::longest;  // a plain line, its end included
  PlainRun run;
  run.last_start = unknown;
  std::size_t at = 0;       // the block's offset
  std::uint64_t carry = 0;  // what the block before carries into this one
  // Four blocks at a time while all of them are plain, hold fewer lines
  // than are still wanted and no line among them can be too long: one
  // test for the four, one count, the last line end from the last block
  // with one.  Anything else goes to the block-by-block loop below from
  // the first of the four.
  while (std::size_t(end - p) - at >= 256 && at + 256 - run.bytes <= longest) {
    const auto m0 = load(p + at), m1 = load(p + at + 64), m2 = load(p + at + 128), m3 = load(p + at + 192);
    const bool plain = Rules::plain(m0, carry) & Rules::plain(m1, Rules::carry(m0)) &
                       Rules::plain(m2, Rules::carry(m1)) & Rules::plain(m3, Rules::carry(m2));
    if (!plain) break;
    const std::uint64_t e0 = Rules::ends(m0), e1 = Rules::ends(m1), e2 = Rules::ends(m2), e3 = Rules::ends(m3);
    const std::uint64_t n = std::uint64_t(__builtin_popcountll(e0) + __builtin_popcountll(e1) +
                                          __builtin_popcountll(e2) + __builtin_popcountll(e3));
    if (most - run.lines < n) break;
    if (n != 0) {
      run.lines += n;
      const std::size_t last = e3 ? 192 : e2 ? 128 : e1 ? 64 : 0;
      const std::uint64_t e = e3 ? e3 : e2 ? e2 : e1 ? e1 : e0;
      run.bytes = at + last + 64 - std::size_t(__builtin_clzll(e));
    }
    carry = Rules::carry(m3);
    at += 256;
  }
  while (std::size_t(end - p) - at >= 64) {
    const auto m = load(p + at);
    if (!Rules::plain(m, carry)) break;
    const std::uint64_t e = Rules::ends(m);
    // A line too long for a string may end in this block.
    const bool long_line = at + 64 - run.bytes > longest;
    if (e != 0) {
      if (long_line && at + std::size_t(__builtin_ctzll(e)) + 1 - run.bytes > longest) break;
      const std::uint64_t n = std::uint64_t(__builtin_popcountll(e));
      if (most - run.lines < n) break;
      run.lines += n;
      run.bytes = at + 64 - std::size_t(__builtin_clzll(e));
    } else if (long_line) {
      break;
    }
    carry = Rules::carry(m);
    at += 64;
  }
  run = scan_bytes<Rules>(p, end, most, run);
  if (run.last_start == unknown) {
    // The last line came from a block: it begins after the line end before it.
    std::size_t i = run.lines > 0 ? run.bytes - Rules::end_length : 0;
    while (i > 0 && p[i - 1] != Rules::end_byte) --i;
    run.last_start = i;
  }
  return run;
}

// The length of the run's last line's text.
template <class Rules>
PlainRun with_last_length(const std::uint8_t* p, PlainRun run) {
  if (run.lines > 0) run.last_length = Rules::text_length(p + run.last_start, p + run.bytes);
  return run;
}

template <class Rules>
const std::uint8_t* stop_bytes(const std::uint8_t* p, const std::uint8_t* end, bool mark_is_data) {
  for (; p < end; ++p)
    if (Rules::stops_reader(*p, mark_is_data)) return p;
  return end;
}

// ---- The methods for CR LF line ends -------------------------------------

PlainRun plain_portable_crlf(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most) {
  return with_last_length<CrLfRules>(p, scan_bytes<CrLfRules>(p, end, most, PlainRun{}));
}

PlainRun plain_portable_lf(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most) {
  return with_last_length<LfRules>(p, scan_bytes<LfRules>(p, end, most, PlainRun{}));
}

// The line reader's one stop byte under Linux line ends, the LF: the C
// library's search, itself a vector scan on every processor it knows.
const std::uint8_t* stop_lf(const std::uint8_t* p, const std::uint8_t* end, bool) {
  const void* at = std::memchr(p, lf, std::size_t(end - p));
  return at != nullptr ? static_cast<const std::uint8_t*>(at) : end;
}

#if defined(SPLARN_X86_SCAN)

// The line reader's stop bytes all lie in 00h..1Ah: the vector stop scans
// find the bytes in that range (one min and one compare a register), then
// look at each candidate exactly; plain text has few of them besides its
// line ends.

__attribute__((target("sse2"))) const std::uint8_t* stop_sse2_crlf(const std::uint8_t* p, const std::uint8_t* end,
                                                                   bool mark_is_data) {
  const __m128i v_top = _mm_set1_epi8(char(end_mark));
  auto low_bytes = [&](const std::uint8_t* q) __attribute__((target("sse2"))) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, v_top), v)));
  };
  while (end - p >= 32) {
    for (unsigned m = low_bytes(p) | (low_bytes(p + 16) << 16); m != 0; m &= m - 1) {
      const std::uint8_t* q = p + __builtin_ctz(m);
      if (CrLfRules::stops_reader(*q, mark_is_data)) return q;
    }
    p += 32;
  }
  return stop_bytes<CrLfRules>(p, end, mark_is_data);
}

__attribute__((target("avx2"))) const std::uint8_t* stop_avx2_crlf(const std::uint8_t* p, const std::uint8_t* end,
                                                                   bool mark_is_data) {
  const __m256i v_top = _mm256_set1_epi8(char(end_mark));
  while (end - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    for (unsigned m = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, v_top), v))); m != 0;
         m &= m - 1) {
      const std::uint8_t* q = p + __builtin_ctz(m);
      if (CrLfRules::stops_reader(*q, mark_is_data)) return q;
    }
    p += 32;
  }
  return stop_bytes<CrLfRules>(p, end, mark_is_data);
}

__attribute__((target("avx512bw"))) const std::uint8_t* stop_avx512_crlf(const std::uint8_t* p,
                                                                         const std::uint8_t* end, bool mark_is_data) {
  const __m512i v_top = _mm512_set1_epi8(char(end_mark));
  while (end - p >= 64) {
    const __m512i v = _mm512_loadu_si512(p);
    for (std::uint64_t m = _mm512_cmple_epu8_mask(v, v_top); m != 0; m &= m - 1) {
      const std::uint8_t* q = p + __builtin_ctzll(m);
      if (CrLfRules::stops_reader(*q, mark_is_data)) return q;
    }
    p += 64;
  }
  return stop_bytes<CrLfRules>(p, end, mark_is_data);
}

__attribute__((target("sse2"))) PlainRun plain_sse2_crlf(const std::uint8_t* p, const std::uint8_t* end,
                                                         std::uint64_t most) {
  const __m128i v_cr = _mm_set1_epi8(char(cr)), v_lf = _mm_set1_epi8(char(lf));
  const __m128i v_nul = _mm_setzero_si128(), v_mark = _mm_set1_epi8(char(end_mark));
  return with_last_length<CrLfRules>(p, scan_blocks<CrLfRules>(p, end, most, [&](const std::uint8_t* q) __attribute__((target("sse2"))) {
    const __m128i* v = reinterpret_cast<const __m128i*>(q);
    const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1), c = _mm_loadu_si128(v + 2),
                  d = _mm_loadu_si128(v + 3);
    auto bits = [&](__m128i x, __m128i want) {
      return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, want))));
    };
    auto odd = [&](__m128i x) { return _mm_or_si128(_mm_cmpeq_epi8(x, v_nul), _mm_cmpeq_epi8(x, v_mark)); };
    const __m128i o = _mm_or_si128(_mm_or_si128(odd(a), odd(b)), _mm_or_si128(odd(c), odd(d)));
    return CrLfRules::Masks{bits(a, v_cr) | bits(b, v_cr) << 16 | bits(c, v_cr) << 32 | bits(d, v_cr) << 48,
                            bits(a, v_lf) | bits(b, v_lf) << 16 | bits(c, v_lf) << 32 | bits(d, v_lf) << 48,
                            _mm_movemask_epi8(o) != 0};
  }));
}

__attribute__((target("avx2"))) PlainRun plain_avx2_crlf(const std::uint8_t* p, const std::uint8_t* end,
                                                         std::uint64_t most) {
  const __m256i v_cr = _mm256_set1_epi8(char(cr)), v_lf = _mm256_set1_epi8(char(lf));
  const __m256i v_nul = _mm256_setzero_si256(), v_mark = _mm256_set1_epi8(char(end_mark));
  return with_last_length<CrLfRules>(p, scan_blocks<CrLfRules>(p, end, most, [&](const std::uint8_t* q) __attribute__((target("avx2"))) {
    const __m256i* v = reinterpret_cast<const __m256i*>(q);
    const __m256i a = _mm256_loadu_si256(v), b = _mm256_loadu_si256(v + 1);
    auto bits = [&](__m256i x, __m256i want) __attribute__((target("avx2"))) {
      return std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, want))));
    };
    const __m256i o = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, v_nul), _mm256_cmpeq_epi8(a, v_mark)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(b, v_nul), _mm256_cmpeq_epi8(b, v_mark)));
    return CrLfRules::Masks{bits(a, v_cr) | bits(b, v_cr) << 32, bits(a, v_lf) | bits(b, v_lf) << 32,
                            !_mm256_testz_si256(o, o)};
  }));
}

// One 64-byte register a block: the compares give the masks themselves.
__attribute__((target("avx512bw"))) PlainRun plain_avx512_crlf(const std::uint8_t* p, const std::uint8_t* end,
                                                               std::uint64_t most) {
  const __m512i v_cr = _mm512_set1_epi8(char(cr)), v_lf = _mm512_set1_epi8(char(lf));
  const __m512i v_mark = _mm512_set1_epi8(char(end_mark));
  return with_last_length<CrLfRules>(p, scan_blocks<CrLfRules>(p, end, most, [&](const std::uint8_t* q) __attribute__((target("avx512bw"))) {
    const __m512i a = _mm512_loadu_si512(q);
    const __mmask64 other = _mm512_testn_epi8_mask(a, a) | _mm512_cmpeq_epi8_mask(a, v_mark);
    return CrLfRules::Masks{std::uint64_t(_mm512_cmpeq_epi8_mask(a, v_cr)),
                            std::uint64_t(_mm512_cmpeq_epi8_mask(a, v_lf)), other != 0};
  }));
}

// Linux line ends: the LF mask is the whole of a block's masks.

__attribute__((target("sse2"))) PlainRun plain_sse2_lf(const std::uint8_t* p, const std::uint8_t* end,
                                                       std::uint64_t most) {
  const __m128i v_lf = _mm_set1_epi8(char(lf));
  return with_last_length<LfRules>(p, scan_blocks<LfRules>(p, end, most, [&](const std::uint8_t* q)
                                                               __attribute__((target("sse2"))) {
    const __m128i* v = reinterpret_cast<const __m128i*>(q);
    auto bits = [&](const __m128i* x) {
      return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(x), v_lf))));
    };
    return LfRules::Masks{bits(v) | bits(v + 1) << 16 | bits(v + 2) << 32 | bits(v + 3) << 48};
  }));
}

__attribute__((target("avx2"))) PlainRun plain_avx2_lf(const std::uint8_t* p, const std::uint8_t* end,
                                                       std::uint64_t most) {
  const __m256i v_lf = _mm256_set1_epi8(char(lf));
  return with_last_length<LfRules>(p, scan_blocks<LfRules>(p, end, most, [&](const std::uint8_t* q)
                                                               __attribute__((target("avx2"))) {
    const __m256i* v = reinterpret_cast<const __m256i*>(q);
    auto bits = [&](const __m256i* x) __attribute__((target("avx2"))) {
      return std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(x), v_lf))));
    };
    return LfRules::Masks{bits(v) | bits(v + 1) << 32};
  }));
}

__attribute__((target("avx512bw"))) PlainRun plain_avx512_lf(const std::uint8_t* p, const std::uint8_t* end,
                                                             std::uint64_t most) {
  const __m512i v_lf = _mm512_set1_epi8(char(lf));
  return with_last_length<LfRules>(p, scan_blocks<LfRules>(p, end, most, [&](const std::uint8_t* q)
                                                               __attribute__((target("avx512bw"))) {
    return LfRules::Masks{std::uint64_t(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q), v_lf))};
  }));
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

// ---- The method table ---------------------------------------------------

struct Scans {
  const std::uint8_t* (*line_stop)(const std::uint8_t*, const std::uint8_t*, bool);
  PlainRun (*plain_lines)(const std::uint8_t*, const std::uint8_t*, std::uint64_t);
};

// CR LF line ends, by ScanKind.
constexpr Scans crlf_scans[] = {
    {stop_bytes<CrLfRules>, plain_portable_crlf},
#if defined(SPLARN_X86_SCAN)
    {stop_sse2_crlf, plain_sse2_crlf},
    {stop_avx2_crlf, plain_avx2_crlf},
    {stop_avx512_crlf, plain_avx512_crlf},
#endif
};

// Linux line ends, by ScanKind.
constexpr Scans lf_scans[] = {
    {stop_lf, plain_portable_lf},
#if defined(SPLARN_X86_SCAN)
    {stop_lf, plain_sse2_lf},
    {stop_lf, plain_avx2_lf},
    {stop_lf, plain_avx512_lf},
#endif
};

ScanKind best_kind() {
  for (ScanKind kind : {ScanKind::avx512, ScanKind::avx2, ScanKind::sse2})
    if (offers(kind)) return kind;
  return ScanKind::portable;
}

const Scans& scans_by(ScanKind kind, host::LineEnds ends) {
  const unsigned row = offers(kind) ? unsigned(kind) : 0;
  return ends == host::LineEnds::lf ? lf_scans[row] : crlf_scans[row];
}

// The best methods, for each way of ending lines.
const Scans chosen[2] = {scans_by(best_kind(), host::LineEnds::crlf), scans_by(best_kind(), host::LineEnds::lf)};

}  // namespace

bool scan_offered(ScanKind kind) { return offers(kind); }

const std::uint8_t* find_line_stop(const std::uint8_t* p, const std::uint8_t* end, bool mark_is_data,
                                   host::LineEnds ends) {
  return chosen[unsigned(ends)].line_stop(p, end, mark_is_data);
}

PlainRun scan_plain_lines(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most, host::LineEnds ends) {
  return chosen[unsigned(ends)].plain_lines(p, end, most);
}

const std::uint8_t* find_line_stop_by(ScanKind kind, const std::uint8_t* p, const std::uint8_t* end,
                                      bool mark_is_data, host::LineEnds ends) {
  return scans_by(kind, ends).line_stop(p, end, mark_is_data);
}

PlainRun scan_plain_lines_by(ScanKind kind, const std::uint8_t* p, const std::uint8_t* end, std::uint64_t most,
                             host::LineEnds ends) {
  return scans_by(kind, ends).plain_lines(p, end, most);
}

}  // namespace splarn
