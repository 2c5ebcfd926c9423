// Whole lines taken from the buffer against the plain way, line by line.
//
// (The scans themselves, every method against a model of the line rules,
// are line_scan_test.cpp's.)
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

#include "files/line_documents.hpp"
#include "files/read.hpp"
#include "files/temp_drive.hpp"
#include "files/transfer.hpp"
#include "files/write.hpp"
#include "host/line_ends.hpp"
#include "host/write_behind.hpp"
#include "runtime/location.hpp"

namespace splarn {
namespace {

using test::Document;
using test::documents;
using test::TempDrive;

// What one copy leaves behind.
struct Outcome {
  int code = -1;        // the error raised, 0 for none
  int offset = -1;      // the call site it was raised at
  int open_after = -1;  // whether the output channel is still open after it
  std::string last;     // the last line read (compared when nothing failed)
  std::string file;     // the output file afterwards
  std::string rest;     // after a counted copy, the second output: the rest of the source
  // What a forced end would write at the end of the copy: the file offset
  // of the buffer and of the end of the last whole line.
  std::string unsaved;
};

bool operator==(const Outcome& a, const Outcome& b) {
  // After a failed write the last line read is not the program's to keep
  // (write-behind reaches the failure lines later than single writes do).
  return a.code == b.code && a.offset == b.offset && a.open_after == b.open_after &&
         (a.code != 0 || (a.last == b.last && a.unsaved == b.unsaved)) && a.file == b.file && a.rest == b.rest;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{code " << o.code << ", offset " << std::hex << o.offset << std::dec << ", open " << o.open_after
            << ", last line " << o.last.size() << " bytes, file " << o.file.size() << " bytes, rest " << o.rest.size()
            << " bytes, unsaved "
            << o.unsaved << "}";
}

constexpr std::uint16_t header_site = 0x50, end_site = 0x61, select_site = 0x62, read_site = 0x63,
                        write_site = 0x64, close_site = 0x70;

// The three ways a copy can go: every line read and written, the runs of
// whole lines in the buffer moved as one, and besides the runs the plan of
// a count before it (the stretches of plain lines moved inside the host),
// with checkpoints every 64 lines and pieces of 40000 bytes.
enum class Way { plain, runs, planned };

// The copy as the program runs it, after a count of the whole source: a
// header line, then to the end of the source, or `count` lines of it and
// then (as the cut's part two) the rest to a second output; the source's
// buffer `block` bytes.
void copy(std::uint32_t block, std::uint64_t count, ByteString& last, std::string& unsaved) {
  auto open_source = [&] {
    open_channel("src", 2, OpenMode::input);
    Channel& in = *find_channel(2);
    in.buffer_size = block;
    in.buffer.assign(block, 0);
  };
  open_source();
  // The count fails on a line too long for a string, as the copy will.
  test::error_of([&] { count_lines(2, to_the_end, last, LineSteps{}); });
  close_channels({2});
  open_channel("out", 3, OpenMode::output);
  open_source();
  record_call_site(header_site);
  write_line(3, std::string(229, '='));
  copy_lines(2, 3, count, last, LineSteps{end_site, select_site, read_site, write_site});
  const Channel& out = *find_channel(3);
  unsaved = std::to_string(out.unsaved.base) + " " + std::to_string(out.unsaved.line_end);
  if (count != to_the_end) {
    open_channel("out2", 4, OpenMode::output);
    record_call_site(header_site);
    write_line(4, std::string(229, '-'));
    copy_lines(2, 4, to_the_end, last, LineSteps{end_site, select_site, read_site, write_site});
    const Channel& rest = *find_channel(4);
    unsaved += " " + std::to_string(rest.unsaved.base) + " " + std::to_string(rest.unsaved.line_end);
  }
  record_call_site(close_site);
  close_channels();
}

Outcome run_in_child(const TempDrive& d, std::uint32_t block, std::uint64_t count, rlim_t limit, Way way,
                     bool gathered, host::LineEnds ends) {
  d.write("out", std::string(3000, 'o'));  // old contents, cut off by the first flush
  std::remove(d.path("out2").c_str());
  std::remove(d.path("outcome").c_str());
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    host::enable_write_behind(gathered);
    host::set_line_ends(ends);
    use_line_runs(way != Way::plain);
    use_copy_plan(way == Way::planned, 64, 40000);
    Outcome o;
    ByteString last;
    try {
      rlimit lim{limit, RLIM_INFINITY};
      if (limit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &lim);
      copy(block, count, last, o.unsaved);
      o.code = 0;
    } catch (const RunTimeError& e) {
      o.code = e.code;
      o.offset = process.location.offset;
    }
    // As the program's end does: a gathered block that fails was written
    // before whatever ended the run, and its failure is the one reported.
    try {
      settle_writes();
    } catch (const RunTimeError& e) {
      o.code = e.code;
      o.offset = process.location.offset;
    }
    if (o.code != 0) o.open_after = find_channel(3) != nullptr;
    for (int i = 0; i < 10 && !files.channel_table.empty(); ++i) {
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
  o.rest = d.read("out2");
  return o;
}

// Every document copied both ways, in every shape and under the limits.
void expect_moved_as_plain(const std::vector<Document>& docs, host::LineEnds ends) {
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
          const Outcome plain = run_in_child(d, s.block, s.count, limit, Way::plain, gathered, ends);
          const Outcome runs = run_in_child(d, s.block, s.count, limit, Way::runs, gathered, ends);
          const Outcome planned = run_in_child(d, s.block, s.count, limit, Way::planned, gathered, ends);
          ASSERT_GE(plain.code, 0) << "the child did not finish";
          EXPECT_EQ(runs, plain);
          EXPECT_EQ(planned, plain) << "with the copying plan";
        }
      }
    }
  }
}

TEST(LineRuns, MovedLinesLeaveWhatThePlainCopyLeaves) { expect_moved_as_plain(documents(), host::LineEnds::crlf); }

// With Linux line ends every line whose text fits is taken in runs, and
// the bytes moved are the lines as read, each with its own end.
TEST(LineRuns, MovedLinesLeaveWhatThePlainCopyLeavesWithLinuxLineEnds) {
  expect_moved_as_plain(test::lf_documents(), host::LineEnds::lf);
}

// A plan of more checkpoints than it keeps drops every other one and
// joins their stretches: with a checkpoint at every line or every third
// line the cut's two copies still write what the plain copies write.
TEST(LineRuns, APlanThatDropsCheckpointsStillCopiesTheLines) {
  TempDrive d;
  std::string doc = test::plain_lines(30000, 4);
  doc.insert(doc.size() / 3, std::string("nul\0here\r\n", 10));  // one stretch that is not plain
  d.write("src", doc);
  std::string want[2];
  for (const std::uint64_t spacing : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(3)}) {
    SCOPED_TRACE(spacing == 0 ? std::string("the plain way") : "a checkpoint every " + std::to_string(spacing));
    use_line_runs(spacing != 0);
    use_copy_plan(spacing != 0, spacing, 40000);
    std::remove(d.path("out2").c_str());
    ByteString last;
    std::string unsaved;
    copy(read_block_size, 15000, last, unsaved);
    if (spacing == 0) {
      want[0] = d.read("out");
      want[1] = d.read("out2");
      continue;
    }
    EXPECT_EQ(d.read("out"), want[0]);
    EXPECT_EQ(d.read("out2"), want[1]);
  }
  use_line_runs(true);
  use_copy_plan(true);
  EXPECT_EQ(want[0].size() + want[1].size(), 2 * 231 + doc.size() - 1);
}

// A source that is not the file the count read (rewritten since, with
// other lines at other places) is copied the usual way: the copy takes the
// lines it holds now, not the bytes where the counted lines ended.
TEST(LineRuns, ASourceChangedSinceTheCountIsCopiedAsItIsNow) {
  TempDrive d;
  std::string counted, now;
  for (int i = 0; i < 3000; ++i) counted += std::string(48, char('a' + i % 26)) + "\r\n";
  for (int i = 0; i < 5000; ++i) now += std::string(28, char('A' + i % 26)) + "\r\n";
  ASSERT_EQ(counted.size(), now.size());
  d.write("src", counted);
  use_copy_plan(true, 64, 40000);
  ByteString line;
  open_channel("src", 2, OpenMode::input);
  EXPECT_EQ(count_lines(2, to_the_end, line, LineSteps{}), 3000u);
  close_channels();
  d.write("src", now);
  open_channel("src", 2, OpenMode::input);
  open_channel("out", 3, OpenMode::output);
  EXPECT_EQ(copy_lines(2, 3, 1500, line, LineSteps{}), 1500u);
  EXPECT_EQ(line, std::string(28, char('A' + 1499 % 26)));
  close_channels();
  use_copy_plan(true);
  EXPECT_EQ(d.read("out"), now.substr(0, 1500 * 30));
}

TEST(LineRuns, AnOutputInsideALineKeepsTheFitRule) {
  // Once the source's buffer is filled, the output is put five columns
  // into a line of a channel with a width: the next line, of more than
  // five bytes, gets a line end of its own first, which a run moved whole
  // would leave out.
  TempDrive d;
  d.write("src", "first\r\nsecond line\r\nthird\r\n");
  std::string got[2];
  for (bool runs : {false, true}) {
    use_line_runs(runs);
    open_channel("src", 2, OpenMode::input);
    open_channel("out", 3, OpenMode::output);
    ByteString line;
    EXPECT_EQ(copy_lines(2, 3, 1, line, LineSteps{}), 1u);
    Channel& out = *find_channel(3);
    out.width = 10;
    out.column = 5;
    EXPECT_EQ(copy_lines(2, 3, to_the_end, line, LineSteps{}), 2u);
    EXPECT_EQ(line, "third");
    close_channels();
    got[runs] = d.read("out");
  }
  use_line_runs(true);
  EXPECT_EQ(got[0], "first\r\n\r\nsecond line\r\nthird\r\n");
  EXPECT_EQ(got[1], got[0]);
}

// Every line a count reads, one by one, and where its stretches end.
struct Counted {
  std::vector<std::string> lines;   // the plain way: every line
  std::vector<std::size_t> ends;    // the lines read when each stretch ended
  std::uint16_t code = 0;           // the error that ended the count
};

// A count of `first` lines, then a count to the end, on a source read
// `block` bytes at a time; the stretch ends are checked against `plain`.
Counted count_both(std::uint32_t block, std::uint64_t first, bool runs, host::LineEnds ends) {
  use_line_runs(runs);
  host::set_line_ends(ends);
  Counted c;
  open_channel("src", 2, OpenMode::input);
  find_channel(2)->buffer_size = block;
  find_channel(2)->buffer.assign(block, 0);
  std::size_t n = 0;
  ByteString line;
  const CountedLines counted = [&](std::uint64_t lines) {
    n += lines;
    c.ends.push_back(n);
    c.lines.push_back(line);
  };
  c.code = test::error_of([&] {
    EXPECT_EQ(count_lines(2, first, line, LineSteps{}, counted), first);
    count_lines(2, to_the_end, line, LineSteps{}, counted);
  });
  close_channels();
  use_line_runs(true);
  host::set_line_ends(host::LineEnds::crlf);
  return c;
}

TEST(LineRuns, CountedLinesAreTheLinesRead) {
  for (const host::LineEnds ends : {host::LineEnds::crlf, host::LineEnds::lf})
  for (const Document& doc : ends == host::LineEnds::lf ? test::lf_documents() : documents()) {
    TempDrive d;
    d.write("src", doc.bytes);
    for (std::uint32_t block : {std::uint32_t(5), std::uint32_t(300), read_block_size}) {
      // A count that stops inside the document (the header skip's four),
      // and one that runs past its end.
      for (std::uint64_t first : {std::uint64_t(4), std::uint64_t(1000000)}) {
        SCOPED_TRACE(std::string(doc.name) + ", block " + std::to_string(block) + ", first " +
                     std::to_string(first) + (ends == host::LineEnds::lf ? ", Linux line ends" : ""));
        const Counted plain = count_both(block, first, false, ends);
        const Counted runs = count_both(block, first, true, ends);
        EXPECT_EQ(runs.code, plain.code);
        ASSERT_FALSE(plain.ends.empty());
        // The plain way counts line by line; the runs end where a line does,
        // on that line, and the last stretch ends on the last line.
        EXPECT_EQ(plain.ends.back(), plain.lines.size());
        ASSERT_FALSE(runs.ends.empty());
        EXPECT_EQ(runs.ends.back(), plain.ends.back());
        for (std::size_t i = 0; i < runs.ends.size(); ++i) {
          ASSERT_LE(runs.ends[i], plain.lines.size());
          ASSERT_EQ(runs.lines[i], plain.lines[runs.ends[i] - 1]) << "stretch " << i;
        }
        // Where the input is long enough, whole lines were taken in runs.
        if (block == read_block_size && doc.bytes.size() > 4000) {
          EXPECT_LT(runs.ends.size(), plain.ends.size() / 4);
        }
      }
    }
  }
}

}  // namespace
}  // namespace splarn
