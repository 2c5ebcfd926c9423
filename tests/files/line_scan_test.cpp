// The line scans, every method this processor can run, against models of
// the line rules written byte by byte: the stop byte at every position of
// every block width, and the runs of plain lines on a table of documents,
// at block edges and on random bytes.  A method the processor lacks is
// reported as skipped.
#include "files/line_scan.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "files/line_documents.hpp"

namespace splarn {
namespace {

using test::Document;

const char* kind_name(ScanKind kind) {
  switch (kind) {
    case ScanKind::portable: return "portable";
    case ScanKind::sse2: return "SSE2";
    case ScanKind::avx2: return "AVX2";
    case ScanKind::avx512: return "AVX512";
  }
  return "?";
}

class LineScanMethod : public ::testing::TestWithParam<ScanKind> {
 protected:
  void SetUp() override {
    if (!scan_offered(GetParam())) GTEST_SKIP() << kind_name(GetParam()) << " is not offered by this processor";
  }
};

INSTANTIATE_TEST_SUITE_P(EveryMethod, LineScanMethod, ::testing::ValuesIn(every_scan_kind),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

// The line-by-line model of a run: whole lines of text without CR, LF,
// NUL or 1Ah, at most 32767 bytes, each ended by CR LF.
PlainRun model_run(std::string_view s, std::uint64_t most) {
  PlainRun run;
  std::size_t at = 0;
  while (run.lines < most) {
    std::size_t i = at;
    while (i < s.size() && s[i] != '\r' && s[i] != '\n' && s[i] != '\0' && s[i] != '\x1a') ++i;
    if (i + 1 >= s.size() || s[i] != '\r' || s[i + 1] != '\n' || i - at > byte_string_limit) break;
    run.last_start = at;
    at = i + 2;
    run.bytes = at;
    ++run.lines;
  }
  return run;
}

// The model under Linux line ends: every line up to a LF whose text (the
// bytes before the LF, less a CR just before it) fits a string.
PlainRun model_run_lf(std::string_view s, std::uint64_t most) {
  PlainRun run;
  std::size_t at = 0;
  while (run.lines < most) {
    const std::size_t i = s.find('\n', at);
    if (i == std::string_view::npos) break;
    const std::size_t text = i - at - (i > at && s[i - 1] == '\r' ? 1 : 0);
    if (text > byte_string_limit) break;
    run.last_start = at;
    run.last_length = text;
    at = i + 1;
    run.bytes = at;
    ++run.lines;
  }
  return run;
}

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

TEST_P(LineScanMethod, FindsEachStopByteAtEveryPosition) {
  // Filler bytes that a careless compare could take for stop bytes: the
  // neighbours of each stop byte, the top bit set, the other control bytes.
  const std::string filler = "a\x8D\x8A\x9A\x80\x1B\x0B\x0C\x01\x19\x09 \xFF\x0E\x9B";
  for (std::size_t len = 0; len <= 140; ++len) {
    std::string s;
    for (std::size_t i = 0; i < len; ++i) s.push_back(filler[i % filler.size()]);
    const std::uint8_t* p = bytes_of(s);
    ASSERT_EQ(find_line_stop_by(GetParam(), p, p + len, false), p + len) << len;
    for (std::size_t at = 0; at < len; ++at) {
      for (char stop : {'\r', '\n', '\0', '\x1A'}) {
        std::string t = s;
        t[at] = stop;
        // A second stop byte later on must not be the one found.
        if (at + 1 < len) t[len - 1] = '\r';
        const std::uint8_t* q = bytes_of(t);
        ASSERT_EQ(find_line_stop_by(GetParam(), q, q + len, false) - q, long(at))
            << len << " " << at << " " << int(stop);
        const long as_data = stop != '\x1A' ? long(at) : at + 1 < len ? long(len - 1) : long(len);
        ASSERT_EQ(find_line_stop_by(GetParam(), q, q + len, true) - q, as_data)
            << len << " " << at << " " << int(stop);
      }
    }
  }
}

TEST_P(LineScanMethod, FindsTheModelsRunOnEveryDocument) {
  using namespace std::string_literals;
  std::vector<Document> docs = test::documents();
  // The end of a block at every place around a line end and a stray byte.
  for (const std::string& tail : {"\r"s, "\r\n"s, "x\r"s, "\n"s, "\r\r\n"s, "\0\r\n"s})
    for (std::size_t pad = 0; pad < 70; ++pad) docs.push_back({"short", std::string(pad, 'p') + "\r\n" + tail});
  for (const Document& d : docs) {
    const std::uint8_t* p = bytes_of(d.bytes);
    for (std::uint64_t most : {std::uint64_t(1), std::uint64_t(3), std::uint64_t(100), ~std::uint64_t(0)}) {
      for (std::size_t skip : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
        if (skip > d.bytes.size()) continue;
        SCOPED_TRACE(std::string(d.name) + ", most " + std::to_string(most) + ", from " + std::to_string(skip));
        const PlainRun want = model_run(std::string_view(d.bytes).substr(skip), most);
        const PlainRun got = scan_plain_lines_by(GetParam(), p + skip, p + d.bytes.size(), most);
        EXPECT_EQ(got.bytes, want.bytes);
        EXPECT_EQ(got.lines, want.lines);
        if (want.lines > 0) {
          EXPECT_EQ(got.last_start, want.last_start);
        }
      }
    }
  }
}

TEST_P(LineScanMethod, FindsTheModelsRunOnRandomLineBytes) {
  std::mt19937 rng(19);
  const char alphabet[] = {'\r', '\n', '\r', '\n', 'a', 'b', ' ', '\0', '\x1a', '\xff'};
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const std::size_t n = rng() % 400;
    const unsigned stray = rng() % 4;  // how rare the bytes that end a run are
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned r = rng() % 100;
      if (r < 10) s += "\r\n";
      else if (r < 10 + stray) s += alphabet[rng() % sizeof alphabet];
      else s += char('a' + r % 26);
    }
    const std::uint8_t* p = bytes_of(s);
    const std::uint64_t most = rng() % 3 == 0 ? rng() % 20 : ~std::uint64_t(0);
    const PlainRun want = model_run(s, most);
    const PlainRun got = scan_plain_lines_by(GetParam(), p, p + s.size(), most);
    ASSERT_EQ(got.bytes, want.bytes) << "round " << round;
    ASSERT_EQ(got.lines, want.lines) << "round " << round;
    if (want.lines > 0) {
      ASSERT_EQ(got.last_start, want.last_start) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace splarn

namespace splarn {
namespace {

TEST_P(LineScanMethod, LinuxLineEndsStopAtLineFeedsOnly) {
  const std::string filler = "a\r\x1A\0\x0B\x0C\x8A\xFF";
  for (std::size_t len = 0; len <= 140; ++len) {
    std::string s;
    for (std::size_t i = 0; i < len; ++i) s.push_back(filler[i % filler.size()]);
    const std::uint8_t* p = bytes_of(s);
    ASSERT_EQ(find_line_stop_by(GetParam(), p, p + len, false, host::LineEnds::lf), p + len) << len;
    for (std::size_t at = 0; at < len; ++at) {
      std::string t = s;
      t[at] = '\n';
      if (at + 1 < len) t[len - 1] = '\n';
      const std::uint8_t* q = bytes_of(t);
      ASSERT_EQ(find_line_stop_by(GetParam(), q, q + len, false, host::LineEnds::lf) - q, long(at)) << len;
    }
  }
}

TEST_P(LineScanMethod, LinuxLineEndsFindTheModelsRunOnEveryDocument) {
  using namespace std::string_literals;
  std::vector<Document> docs = test::lf_documents();
  const std::string longest(byte_string_limit, 'x');
  // Block ends around a line end, and the longest lines with their ends at
  // every place in a block.
  for (const std::string& tail : {"\r"s, "\n"s, "x\r"s, "\r\n"s, "\r\r\n"s, "\0\n"s})
    for (std::size_t pad = 0; pad < 70; ++pad) docs.push_back({"short", std::string(pad, 'p') + "\n" + tail});
  for (std::size_t pad = 0; pad < 66; pad += 5)
    for (const std::string& end : {"\n"s, "\r\n"s, "x\n"s, "\r\r\n"s, "y\r\n"s})
      docs.push_back({"long", std::string(pad, 'p') + "\n" + longest + end + "after\n"});
  for (const Document& d : docs) {
    const std::uint8_t* p = bytes_of(d.bytes);
    for (std::uint64_t most : {std::uint64_t(1), std::uint64_t(3), std::uint64_t(100), ~std::uint64_t(0)}) {
      for (std::size_t skip : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
        if (skip > d.bytes.size()) continue;
        SCOPED_TRACE(std::string(d.name) + ", most " + std::to_string(most) + ", from " + std::to_string(skip));
        const PlainRun want = model_run_lf(std::string_view(d.bytes).substr(skip), most);
        const PlainRun got = scan_plain_lines_by(GetParam(), p + skip, p + d.bytes.size(), most, host::LineEnds::lf);
        ASSERT_EQ(got.bytes, want.bytes);
        ASSERT_EQ(got.lines, want.lines);
        if (want.lines > 0) {
          ASSERT_EQ(got.last_start, want.last_start);
          ASSERT_EQ(got.last_length, want.last_length);
        }
      }
    }
  }
}

TEST_P(LineScanMethod, LinuxLineEndsFindTheModelsRunOnRandomLineBytes) {
  std::mt19937 rng(23);
  const char alphabet[] = {'\r', '\n', '\r', 'a', ' ', '\0', '\x1a', '\xff'};
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const std::size_t n = rng() % 400;
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned r = rng() % 100;
      if (r < 6) s += "\n";
      else if (r < 10) s += "\r\n";
      else if (r < 14) s += alphabet[rng() % sizeof alphabet];
      else s += char('a' + r % 26);
    }
    const std::uint8_t* p = bytes_of(s);
    const std::uint64_t most = rng() % 3 == 0 ? rng() % 20 : ~std::uint64_t(0);
    const PlainRun want = model_run_lf(s, most);
    const PlainRun got = scan_plain_lines_by(GetParam(), p, p + s.size(), most, host::LineEnds::lf);
    ASSERT_EQ(got.bytes, want.bytes) << "round " << round;
    ASSERT_EQ(got.lines, want.lines) << "round " << round;
    if (want.lines > 0) {
      ASSERT_EQ(got.last_start, want.last_start) << "round " << round;
      ASSERT_EQ(got.last_length, want.last_length) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace splarn
