// The real program with SPLARN_LINE_ENDS=LF on real files: a table of
// documents cut and rebuilt (every mix of line ends, the special bytes, the
// length limit, line ends on read-buffer boundaries), each part and the
// rebuilt file checked byte for byte and the screen text held against the
// cut of the same document with CR LF line ends; the names and parameter
// files with Linux line ends; the setting's refused values; and the hint for
// names that never end.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_binary.hpp"

namespace splarn::test {
namespace {

const std::vector<std::string> lf_mode = {"SPLARN_LINE_ENDS=LF"};

// The header with Linux line ends: four lines, each ending in a LF.
std::string lf_header() {
  const std::string sep(80, '=');
  return sep + "\n" + "SPLARN 1.0 part file - the rebuild drops these first four lines\n" + sep + "\n\n";
}

// The lines of a document by Linux rules, each with its line end as it
// stands: every LF ends one, and what follows the last LF is a last line
// without an end.  Written independently of the program's reader.
std::vector<std::string> linux_lines(const std::string& doc) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = doc.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(doc.substr(from, at + 1 - from));
  if (from < doc.size()) lines.push_back(doc.substr(from));
  return lines;
}

// The same document with every line end CR LF (a CR just before a LF is
// part of the end; a last line without an end stays without).
std::string crlf_twin(const std::string& doc) {
  std::string twin;
  for (std::string line : linux_lines(doc)) {
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line += "\r\n";
    }
    twin += line;
  }
  return twin;
}

// Whether the CR LF rules read the twin's lines as the Linux rules read the
// document: its text holds no CR, LF, NUL or 1Ah of its own.
bool program_rules_read_alike(const std::string& twin) {
  for (std::size_t i = 0; i < twin.size(); ++i) {
    const char c = twin[i];
    if (c == '\0' || c == '\x1A') return false;
    if (c == '\r' && (i + 1 == twin.size() || twin[i + 1] != '\n')) return false;
    if (c == '\n' && (i == 0 || twin[i - 1] != '\r')) return false;
  }
  return true;
}

std::string repeat_line(const std::string& line, std::size_t times) {
  std::string s;
  s.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += line;
  return s;
}

// Exactly n bytes (n >= 2) of short whole lines, each ended by a LF.
std::string lines_of_bytes(std::size_t n) {
  std::string doc;
  while (doc.size() + 80 < n) doc += std::string(39, char('a' + doc.size() / 40 % 26)) + "\n";
  doc += std::string(n - doc.size() - 1, 'y') + "\n";
  return doc;
}

// A document in which the text `at` begins at byte `offset` (offset >= 12):
// whole lines before, a line of ten bytes ending in `at`, two lines after.
std::string at_offset(std::size_t offset, const std::string& at) {
  return lines_of_bytes(offset - 10) + std::string(10, 'z') + at + "after the boundary\nlast\r\n";
}

struct Document {
  std::string name;
  std::string bytes;
};

std::vector<Document> documents() {
  const std::string longest(32767, 'L');
  return {
      {"empty", ""},
      {"one line", "only line\n"},
      {"one line without an end", "only line"},
      {"line feeds", "one\ntwo\nthree\nfour\nfive\n"},
      {"CR LF", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n"},
      {"LF and CR LF mixed", "one\ntwo\r\nthree\n\r\nfive\n\n"},
      {"last line without an end", "one\ntwo\r\nthree"},
      {"lone CRs", "a\rb\nc\r\rd\r\n\re\n\r"},
      {"1Ah inside", "before\x1A" "after\n\x1A\n\x1A\x1A last\n"},
      {"NUL", std::string("a\0b\n\0\n\0", 7)},
      {"bytes above 7Fh", "\x80\xFF caf\xC3\xA9\n\xB0\xB1\xB2\r\n\xFE\xFF\n"},
      {"a line of 32767 bytes, LF", longest + "\nnext\n"},
      {"a line of 32767 bytes, CR LF", longest + "\r\nnext\n"},
      {"a line of 32767 bytes, the last without an end", "first\n" + longest},
      {"a line of 32768 bytes", "first\n" + longest + "L\nnext\n"},
      // The CR before the line end belongs to it, but one more is text.
      {"a line of 32767 bytes and a CR of its own", "first\n" + longest + "\r\r\nnext\n"},
      {"many lines", repeat_line("a line of a long document\n", 100001)},
      {"many CR LF lines", repeat_line("a line of a long document\r\n", 100001)},
      {"LF at the end of 64 KiB", at_offset(65535, "\n")},
      {"CR LF across 64 KiB", at_offset(65535, "\r\n")},
      {"LF at the end of 1 MiB", at_offset((1u << 20) - 1, "\n")},
      {"LF at the start of the second MiB", at_offset(1u << 20, "\n")},
      {"CR LF across 1 MiB", at_offset((1u << 20) - 1, "\r\n")},
      {"lone CR at the end of 1 MiB", at_offset((1u << 20) - 1, "\rx\n")},
      {"1Ah at the end of 1 MiB", at_offset((1u << 20) - 1, "\x1A\n")},
      // The CR of the longest line's end is the last byte of a read.
      {"a line of 32767 bytes, its CR LF across 1 MiB", lines_of_bytes((1u << 20) - 1 - 32767) + longest + "\r\nlast\n"},
  };
}

// Part one's share of n lines: the nearest integer to n / 2, a half going
// to the even neighbour.
std::size_t share(std::size_t n) { return n / 2 + ((n % 4) == 3 ? 1 : 0); }

const std::string cut_names = "doc.txt\rp1.txt\rp2.txt\r";

TEST(LinuxLineEnds, CutAndRebuildTable) {
  const std::vector<Document> docs = documents();
  struct Runs {
    std::unique_ptr<ProgramDrive> drive, twin_drive;
    std::unique_ptr<ProgramRun> cut, twin_cut, rebuild;
    bool twin_by_program_rules = false;
  };
  std::vector<Runs> runs(docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) {
    Runs& r = runs[i];
    r.drive = std::make_unique<ProgramDrive>();
    r.twin_drive = std::make_unique<ProgramDrive>();
    r.drive->put("doc.txt", docs[i].bytes);
    const std::string twin = crlf_twin(docs[i].bytes);
    r.twin_drive->put("doc.txt", twin);
    r.twin_by_program_rules = program_rules_read_alike(twin);
    r.cut = std::make_unique<ProgramRun>(*r.drive, std::vector<std::string>{}, cut_names,
                                         std::vector<std::string>{}, lf_mode);
    // The twin under the program's own rules where they read it alike; the
    // others (a CR, NUL or 1Ah of their own) under Linux line ends, which
    // must not care whether a line ends in LF or CR LF.
    r.twin_cut = std::make_unique<ProgramRun>(*r.twin_drive, std::vector<std::string>{}, cut_names,
                                              std::vector<std::string>{},
                                              r.twin_by_program_rules ? std::vector<std::string>{} : lf_mode);
  }
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const Document& doc = docs[i];
    Runs& r = runs[i];
    SCOPED_TRACE(doc.name);
    const int status = r.cut->wait();
    const bool too_long = doc.name == "a line of 32768 bytes" || doc.name == "a line of 32767 bytes and a CR of its own";
    EXPECT_EQ(status, too_long ? 14 : 0);
    EXPECT_EQ(r.twin_cut->wait(), status);
    // The screen's text, counts, half and report alike.
    EXPECT_EQ(r.cut->output(), r.twin_cut->output()) << "twin cut by the program's rules: " << r.twin_by_program_rules;
    EXPECT_EQ(r.drive->get("doc.txt"), doc.bytes) << "the document must stay as it was";
    if (too_long) {
      EXPECT_NE(r.cut->output().find("Out of string space"), std::string::npos);
      EXPECT_EQ(r.drive->get("p1.txt"), std::nullopt);
      continue;
    }
    // No Linux-line-ends warning, nothing at all on standard error.
    EXPECT_EQ(r.cut->errors(), "");
    const std::vector<std::string> lines = linux_lines(doc.bytes);
    const std::size_t one = share(lines.size());
    std::string body_one, body_two;
    for (std::size_t k = 0; k < lines.size(); ++k) (k < one ? body_one : body_two) += lines[k];
    EXPECT_TRUE(r.drive->get("p1.txt") == lf_header() + body_one) << "part one differs";
    EXPECT_TRUE(r.drive->get("p2.txt") == lf_header() + body_two) << "part two differs";
    r.rebuild = std::make_unique<ProgramRun>(*r.drive, std::vector<std::string>{"/r"}, "p1.txt\rp2.txt\rre.txt\r",
                                             std::vector<std::string>{}, lf_mode);
  }
  for (std::size_t i = 0; i < docs.size(); ++i) {
    Runs& r = runs[i];
    if (!r.rebuild) continue;
    SCOPED_TRACE(docs[i].name);
    EXPECT_EQ(r.rebuild->wait(), 0);
    EXPECT_EQ(r.rebuild->errors(), "");
    const auto rebuilt = r.drive->get("re.txt");
    ASSERT_TRUE(rebuilt);
    // Header, then exactly the document's bytes.
    EXPECT_TRUE(*rebuilt == lf_header() + docs[i].bytes)
        << "rebuilt " << rebuilt->size() << " bytes for a document of " << docs[i].bytes.size();
  }
}

// A part file made under the program's own rules (CR LF header and lines)
// rebuilt under Linux line ends, beside one made with them: the CR LF lines
// keep their ends, and the header skipped is four lines either way.
TEST(LinuxLineEnds, RebuildsPartsOfEitherKind) {
  ProgramDrive d;
  d.put("one.prt", part_header() + "a\r\nb\r\n");
  d.put("two.prt", lf_header() + "c\nd");
  d.put("three.prt", part_header() + "e");
  ProgramRun run(d, {"/r"}, "one.prt\rtwo.prt\rre.txt\r", {}, lf_mode);
  ProgramRun again(d, {"/r"}, "two.prt\rthree.prt\rre2.txt\r", {}, lf_mode);
  ASSERT_EQ(run.wait(), 0);
  EXPECT_EQ(d.get("re.txt"), lf_header() + "a\r\nb\r\nc\nd");
  // Part one's last line had no end: it gets a LF before part two's lines.
  ASSERT_EQ(again.wait(), 0);
  EXPECT_EQ(d.get("re2.txt"), lf_header() + "c\nd\ne");
}

// A part written to the console (CON) is the screen's text: the setting
// changes nothing of what reaches the redirected standard output.
TEST(LinuxLineEnds, TheConsoleKeepsItsLineEnds) {
  ProgramDrive linux_drive, program_drive;
  linux_drive.put("doc.txt", "a\nb\nc");
  program_drive.put("doc.txt", "a\r\nb\r\nc");
  ProgramRun linux_run(linux_drive, {}, "doc.txt\rp1.txt\rCON\r", {}, lf_mode);
  ProgramRun program_run(program_drive, {}, "doc.txt\rp1.txt\rCON\r");
  ASSERT_EQ(linux_run.wait(), 0);
  ASSERT_EQ(program_run.wait(), 0);
  EXPECT_EQ(linux_run.output(), program_run.output());
  EXPECT_NE(linux_run.output().find("lines\r\n" + std::string(80, '=') + "\r\n\r\nc\r\n"), std::string::npos);
  EXPECT_EQ(linux_drive.get("p1.txt"), lf_header() + "a\nb\n");
}

// The three names with Linux line ends, from redirected input and from both
// parameter files: the job runs as with the program's own.
TEST(LinuxLineEnds, NamesAndParameterFiles) {
  const std::string doc = "1\n2\n3\n4\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input, cfg_name, cfg;
    bool rebuild;
  };
  const std::vector<Case> cases = {
      {"cut, names ended by LF", {}, "doc.txt\np1.txt\np2.txt\n", "", "", false},
      {"cut, names ended by CR LF", {}, "doc.txt\r\np1.txt\r\np2.txt\r\n", "", "", false},
      {"cut, names ended by CR", {}, "doc.txt\rp1.txt\rp2.txt\r", "", "", false},
      {"rebuild, names ended by LF", {"/r"}, "p1.txt\np2.txt\nre.txt\n", "", "", true},
      {"Splarn.cfg with LF", {"/cfg"}, "", "Splarn.cfg", "doc.txt\np1.txt\n  p2.txt  \n", false},
      {"Splarn.cfg with CR LF", {"/cfg"}, "", "Splarn.cfg", "doc.txt\r\np1.txt\r\np2.txt\r\n", false},
      {"Splarn.cfg, one line and a last name without an end", {"/cfg"}, "", "Splarn.cfg", "doc.txt, p1.txt\np2.txt",
       false},
      {"rebuild.cfg with LF", {"/cfg", "/r"}, "", "rebuild.cfg", "p1.txt\n\"p2.txt\"\nre.txt\n", true},
  };
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const Case& c : cases) {
    auto d = std::make_unique<ProgramDrive>();
    if (c.rebuild) {
      d->put("p1.txt", lf_header() + "1\n2\n");
      d->put("p2.txt", lf_header() + "3\n4\n");
    } else {
      d->put("doc.txt", doc);
    }
    if (!c.cfg_name.empty()) d->put(c.cfg_name, c.cfg);
    runs.push_back(std::make_unique<ProgramRun>(*d, c.args, c.input, std::vector<std::string>{}, lf_mode));
    drives.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(runs[i]->wait(), 0) << runs[i]->errors();
    EXPECT_EQ(runs[i]->errors(), "");
    if (cases[i].rebuild) {
      EXPECT_EQ(drives[i]->get("re.txt"), lf_header() + doc);
    } else {
      EXPECT_EQ(drives[i]->get("p1.txt"), lf_header() + "1\n2\n");
      EXPECT_EQ(drives[i]->get("p2.txt"), lf_header() + "3\n4\n");
    }
  }
}

// The setting: only CRLF and LF, exactly; empty is unset.  A refused value
// stops the run before anything is shown or written.
TEST(LinuxLineEnds, SettingValues) {
  struct Case {
    std::string value;
    bool refused, linux_rules;
  };
  const std::vector<Case> cases = {
      {"LF", false, true},   {"CRLF", false, false}, {"", false, false},   {"lf", true, false},
      {"crlf", true, false}, {"CR", true, false},    {" LF", true, false}, {"LF ", true, false},
      {"\x1B[2J", true, false},
  };
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const Case& c : cases) {
    auto d = std::make_unique<ProgramDrive>();
    d->put("doc.txt", "a\nb\n");
    runs.push_back(std::make_unique<ProgramRun>(*d, std::vector<std::string>{}, cut_names, std::vector<std::string>{},
                                                std::vector<std::string>{"SPLARN_LINE_ENDS=" + c.value}));
    drives.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("SPLARN_LINE_ENDS=\"" + c.value + "\"");
    const int status = runs[i]->wait();
    const std::string errors = runs[i]->errors();
    if (c.refused) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(runs[i]->output(), "");
      EXPECT_EQ(errors.rfind("splarn: SPLARN_LINE_ENDS=", 0), 0u) << errors;
      EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
      EXPECT_EQ(errors.find('\x1B'), std::string::npos) << "no control byte reaches the terminal";
      EXPECT_EQ(drives[i]->get("p1.txt"), std::nullopt);
      continue;
    }
    EXPECT_EQ(status, 0);
    if (c.linux_rules) {
      EXPECT_EQ(errors, "");
      EXPECT_EQ(drives[i]->get("p2.txt"), lf_header() + "b\n");
    } else {
      // One line under the program's rules, and the warning that names the
      // setting.
      EXPECT_EQ(drives[i]->get("p2.txt"), part_header() + "a\nb\n\r\n");
      EXPECT_TRUE(contains_in_order(errors, {"has Linux line ends", "SPLARN_LINE_ENDS=LF", "sed -i 's/\\r*$/\\r/'"}))
          << errors;
    }
  }
}

// Names from redirected input under the program's own rules: a names file
// with line feeds alone never ends a name, and the diagnostic says how to
// end them; only then.
TEST(LinuxLineEnds, HintForNamesWithoutCarriageReturns) {
  struct Case {
    std::string name, input;
    bool hint;
  };
  const std::vector<Case> cases = {
      {"line feeds only", "doc.txt\np1.txt\np2.txt\n", true},
      {"too few names ended by CR LF", "doc.txt\r\np1.txt\r\n", false},
      {"too few names ended by CR", "doc.txt\rp1.txt\r", false},
      {"empty input", "", false},
  };
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const Case& c : cases) {
    auto d = std::make_unique<ProgramDrive>();
    d->put("doc.txt", "a\r\n");
    runs.push_back(std::make_unique<ProgramRun>(*d, std::vector<std::string>{}, c.input));
    drives.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(runs[i]->wait(), 62);
    const std::string errors = runs[i]->errors();
    EXPECT_EQ(errors.rfind("splarn: Input past end of file (62): standard input ended before all the names were read\n",
                           0),
              0u)
        << errors;
    const bool hinted = errors.find("must end with a carriage return") != std::string::npos;
    EXPECT_EQ(hinted, cases[i].hint) << errors;
    if (cases[i].hint) {
      EXPECT_TRUE(contains_in_order(errors, {"printf 'a.txt\\r", "SPLARN_LINE_ENDS=LF"})) << errors;
    }
  }
}

}  // namespace
}  // namespace splarn::test
