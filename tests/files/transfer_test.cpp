// Whole lines taken from the buffer against the plain way, line by line.
//
// The scan: every method (portable, SSE2, AVX2) against a line-by-line
// model of the line rules, on a table of cases and on random bytes.
//
// The move: a copy loop shaped like the program's (the runs moved first,
// then the end test, the read and the write of one line) runs in a child
// process with the runs on and with them off, with write-behind on and
// off, under file-size limits at and around the block boundaries, and both
// must leave the same output file, raise the same error at the same call
// site, leave the output channel open or closed alike and end with the
// same last line.  The pass over lines (the count, the header skip) must
// count and leave what the plain reads count and leave.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "files/line_scan.hpp"
#include "files/read.hpp"
#include "files/temp_drive.hpp"
#include "files/transfer.hpp"
#include "files/write.hpp"
#include "host/write_behind.hpp"
#include "runtime/location.hpp"

namespace splarn {
namespace {

using test::TempDrive;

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

std::string plain_lines(std::size_t count, std::size_t seed) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    s += std::string((i * 7 + seed) % 90, char('a' + (i + seed) % 26));
    s += "\r\n";
  }
  return s;
}

// Documents for every line rule, each somewhere among plain lines.
struct Document {
  const char* name;
  std::string bytes;
  bool under_limits = false;  // the copy is also tried under file-size limits
};

std::vector<Document> documents() {
  const std::string a = plain_lines(750, 1), b = plain_lines(750, 2);  // past one read of 64 KiB
  return {
      {"plain lines", a + b, true},
      {"empty lines", [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += "\r\n";
         return s;
       }()},
      {"a NUL", a + "nul\0here\r\n" + b, true},
      {"an LF inside a line", a + "lf\nhere\r\n" + b},
      {"LF CR inside a line", a + "lf\n\rcr\r\n" + b},
      {"a CR alone", a + "cr\rhere\r\n" + b},
      {"a CR ends the document", a + "last\r"},
      {"the end mark", a + "mark\x1a" + b},
      {"the last line without its end", a + "last"},
      {"the longest line", a + std::string(byte_string_limit, 'x') + "\r\n" + b},
      {"a line too long", a + std::string(byte_string_limit + 1, 'x') + "\r\n" + b},
      {"more than a gather of blocks", plain_lines(4000, 3), true},
      {"more than one whole read", plain_lines(30000, 4), true},
      {"whole blocks of lines", [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += std::string(510, char('a' + i % 26)) + "\r\n";
         return s;
       }(),
       true},
      // With the header, whole blocks exactly: the last one is not due until
      // the closing.
      {"lines up to a block's end", std::string(279, 'f') + "\r\n" + [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += std::string(510, char('a' + i % 26)) + "\r\n";
         return s;
       }(),
       true},
  };
}

TEST(PlainLineScan, EveryMethodFindsTheModelsRun) {
  using namespace std::string_literals;
  std::vector<Document> docs = documents();
  // The end of a block at every place around a line end and a stray byte.
  for (const std::string& tail : {"\r"s, "\r\n"s, "x\r"s, "\n"s, "\r\r\n"s, "\0\r\n"s})
    for (std::size_t pad = 0; pad < 70; ++pad) docs.push_back({"short", std::string(pad, 'p') + "\r\n" + tail});
  for (const Document& d : docs) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(d.bytes.data());
    for (std::uint64_t most : {std::uint64_t(1), std::uint64_t(3), std::uint64_t(100), ~std::uint64_t(0)}) {
      for (std::size_t skip : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
        if (skip > d.bytes.size()) continue;
        const PlainRun want = model_run(std::string_view(d.bytes).substr(skip), most);
        for (ScanKind kind : {ScanKind::portable, ScanKind::sse2, ScanKind::avx2, ScanKind::avx512}) {
          SCOPED_TRACE(std::string(d.name) + ", most " + std::to_string(most) + ", from " + std::to_string(skip) +
                       ", method " + std::to_string(int(kind)));
          const PlainRun got = scan_plain_lines_by(kind, p + skip, p + d.bytes.size(), most);
          EXPECT_EQ(got.bytes, want.bytes);
          EXPECT_EQ(got.lines, want.lines);
          if (want.lines > 0) {
            EXPECT_EQ(got.last_start, want.last_start);
          }
        }
      }
    }
  }
}

TEST(PlainLineScan, RandomLineBytes) {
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
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::uint64_t most = rng() % 3 == 0 ? rng() % 20 : ~std::uint64_t(0);
    const PlainRun want = model_run(s, most);
    for (ScanKind kind : {ScanKind::portable, ScanKind::sse2, ScanKind::avx2, ScanKind::avx512}) {
      const PlainRun got = scan_plain_lines_by(kind, p, p + s.size(), most);
      ASSERT_EQ(got.bytes, want.bytes) << "round " << round << " method " << int(kind);
      ASSERT_EQ(got.lines, want.lines) << "round " << round << " method " << int(kind);
    }
  }
}

// What one copy leaves behind.
struct Outcome {
  int code = -1;        // the error raised, 0 for none
  int offset = -1;      // the call site it was raised at
  int open_after = -1;  // whether the output channel is still open after it
  std::string last;     // the last line read (compared when nothing failed)
  std::string file;     // the output file afterwards
  // What a forced end would write at the end of the copy: the file offset
  // of the buffer and of the end of the last whole line.
  std::string unsaved;
};

bool operator==(const Outcome& a, const Outcome& b) {
  // After a failed write the last line read is not the program's to keep
  // (write-behind reaches the failure lines later than single writes do).
  return a.code == b.code && a.offset == b.offset && a.open_after == b.open_after &&
         (a.code != 0 || (a.last == b.last && a.unsaved == b.unsaved)) && a.file == b.file;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{code " << o.code << ", offset " << std::hex << o.offset << std::dec << ", open " << o.open_after
            << ", last line " << o.last.size() << " bytes, file " << o.file.size() << " bytes, unsaved "
            << o.unsaved << "}";
}

constexpr std::uint16_t header_site = 0x50, end_site = 0x61, read_site = 0x62,
                        write_site = 0x63, close_site = 0x70;

// The copy as the program runs it: a header line, then to the end of the
// source (or `count` lines of it), with the source's buffer `block` bytes.
void copy(std::uint32_t block, std::uint64_t count, ByteString& last, std::string& unsaved) {
  open_channel("src", 2, OpenMode::input);
  Channel& in = *find_channel(2);
  in.buffer_size = block;
  in.buffer.assign(block, 0);
  open_channel("out", 3, OpenMode::output);
  record_call_site(header_site);
  write_line(3, std::string(229, '='));
  for (std::uint64_t copied = 0; copied < count;) {
    record_call_site(write_site);  // the moved lines' blocks are this loop's writes
    if (const std::uint64_t moved = move_buffered_lines(2, 3, count - copied, last)) {
      copied += moved;
      continue;
    }
    record_call_site(end_site);
    if (count == ~std::uint64_t(0) && at_end(2) == -1) break;
    record_call_site(read_site);
    select_input(2);
    read_line(last);
    record_call_site(write_site);
    write_line(3, last);
    ++copied;
  }
  const Channel& out = *find_channel(3);
  unsaved = std::to_string(out.unsaved.base) + " " + std::to_string(out.unsaved.line_end);
  record_call_site(close_site);
  close_channels();
}

Outcome run_in_child(const TempDrive& d, std::uint32_t block, std::uint64_t count, rlim_t limit, bool runs,
                     bool gathered) {
  d.write("out", std::string(3000, 'o'));  // old contents, cut off by the first flush
  std::remove(d.path("outcome").c_str());
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    host::enable_write_behind(gathered);
    use_line_runs(runs);
    Outcome o;
    ByteString last;
    try {
      rlimit lim{limit, RLIM_INFINITY};
      if (limit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &lim);
      copy(block, count, last, o.unsaved);
      o.code = 0;
    } catch (const RunTimeError& e) {
      o.code = e.code;
      o.offset = current_location.offset;
    }
    // As the program's end does: a gathered block that fails was written
    // before whatever ended the run, and its failure is the one reported.
    try {
      settle_writes();
    } catch (const RunTimeError& e) {
      o.code = e.code;
      o.offset = current_location.offset;
    }
    if (o.code != 0) o.open_after = find_channel(3) != nullptr;
    for (int i = 0; i < 10 && !channel_table.empty(); ++i) {
      try {
        close_channels();
      } catch (const RunTimeError&) {
      }
    }
    rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
    std::ofstream(d.path("outcome")) << o.code << ' ' << o.offset << ' ' << o.open_after;
    std::ofstream(d.path("last"), std::ios::binary) << last;
    std::ofstream(d.path("unsaved")) << o.unsaved;
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome o;
  std::ifstream(d.path("outcome")) >> o.code >> o.offset >> o.open_after;
  o.last = d.read("last");
  o.unsaved = d.read("unsaved");
  o.file = d.read("out");
  return o;
}

TEST(LineRuns, MovedLinesLeaveWhatThePlainCopyLeaves) {
  const std::vector<Document> docs = documents();
  struct Shape {
    std::uint32_t block;
    std::uint64_t count;
    bool limited;  // tried under the file-size limits too
  };
  // Reads of the program's size and of 64 KiB, and of a few bytes (a line
  // end split between two reads); to the end, and a counted copy that stops
  // inside the source or runs past its end.
  const Shape shapes[] = {{read_block_size, ~std::uint64_t(0), true}, {65536, ~std::uint64_t(0), true},
                          {7, ~std::uint64_t(0), false},           {4099, 1234, false},
                          {read_block_size, 700, true},            {65536, 1000000, true}};
  const rlim_t limits[] = {RLIM_INFINITY,         0,
                           231,                   512,
                           513,                   4096,
                           65536 + 300,           host::gather_capacity,
                           host::gather_capacity + 3 * 512 + 7, read_block_size + 231 - 1,
                           read_block_size + 231, read_block_size + 231 + 512 + 1};
  TempDrive d;
  for (const Document& doc : docs) {
    d.write("src", doc.bytes);
    // And a limit that stops the last byte of the whole copy.
    std::vector<rlim_t> doc_limits(std::begin(limits), std::end(limits));
    doc_limits.push_back(rlim_t(231 + doc.bytes.size() - 1));
    for (const Shape& s : shapes) {
      for (rlim_t limit : doc_limits) {
        if (limit != RLIM_INFINITY && (!s.limited || !doc.under_limits || limit > doc.bytes.size() + 1024)) continue;
        if (s.block < 64 && doc.bytes.size() > 150000) continue;  // a few bytes a read: the short ones
        for (bool gathered : {false, true}) {
          SCOPED_TRACE(std::string(doc.name) + ", block " + std::to_string(s.block) + ", count " +
                       std::to_string(s.count) + ", limit " + std::to_string(limit) +
                       (gathered ? ", write-behind" : ""));
          const Outcome plain = run_in_child(d, s.block, s.count, limit, false, gathered);
          const Outcome runs = run_in_child(d, s.block, s.count, limit, true, gathered);
          ASSERT_GE(plain.code, 0) << "the child did not finish";
          EXPECT_EQ(runs, plain);
        }
      }
    }
  }
}

TEST(LineRuns, TheRunsAreTakenFromRegularFilesOnly) {
  TempDrive d;
  d.write("src", "one\r\ntwo\r\n");
  open_channel("src", 2, OpenMode::input);
  open_channel("out", 3, OpenMode::output);
  ByteString line;
  select_input(2);
  read_line(line);  // the buffer is filled
  EXPECT_EQ(line, "one");
  Channel& out = *find_channel(3);
  out.regular_file = false;  // a pipe, a device
  EXPECT_EQ(move_buffered_lines(2, 3, 10, line), 0u);
  out.regular_file = true;
  out.column = 5;  // not at the start of a line: the fit rule could apply
  EXPECT_EQ(move_buffered_lines(2, 3, 10, line), 0u);
  out.column = 0;
  Channel& in = *find_channel(2);
  in.regular_file = false;
  EXPECT_EQ(pass_buffered_lines(2, 10, line), 0u);
  EXPECT_EQ(move_buffered_lines(2, 3, 10, line), 0u);
  in.regular_file = true;
  EXPECT_EQ(move_buffered_lines(2, 3, 10, line), 1u);
  EXPECT_EQ(line, "two");
  EXPECT_EQ(at_end(2), -1);
  close_channels();
  EXPECT_EQ(d.read("out"), "two\r\n");
}

TEST(LineRuns, PassedLinesAreTheLinesRead) {
  for (const Document& doc : documents()) {
    for (std::uint32_t block : {std::uint32_t(5), std::uint32_t(300), read_block_size}) {
      SCOPED_TRACE(std::string(doc.name) + ", block " + std::to_string(block));
      TempDrive d;
      d.write("src", doc.bytes);
      // The plain reads, then the same with the runs passed over.
      std::vector<std::string> plain;
      std::uint16_t plain_end = 0;
      open_channel("src", 2, OpenMode::input);
      plain_end = test::error_of([&] {
        while (at_end(2) == 0) {
          ByteString line;
          select_input(2);
          read_line(line);
          plain.push_back(line);
        }
      });
      close_channels();
      open_channel("src", 2, OpenMode::input);
      find_channel(2)->buffer_size = block;
      find_channel(2)->buffer.assign(block, 0);
      std::size_t n = 0;
      bool same = true;
      const std::uint16_t runs_end = test::error_of([&] {
        while (at_end(2) == 0) {
          ByteString line;
          const std::uint64_t passed = pass_buffered_lines(2, 1 + n % 5, line);
          if (passed > 0) {
            n += passed;
            same = same && n <= plain.size() && line == plain[n - 1];
            continue;
          }
          select_input(2);
          read_line(line);
          same = same && n < plain.size() && line == plain[n];
          ++n;
        }
      });
      close_channels();
      EXPECT_TRUE(same);
      EXPECT_EQ(n, plain.size());
      EXPECT_EQ(runs_end, plain_end);
    }
  }
}

}  // namespace
}  // namespace splarn
