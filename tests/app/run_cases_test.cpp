// The real program on real files, with standard input and output
// redirected: the split of the cut over a table of line counts, sources
// with unusual line ends, the round trip cut -> rebuild in all four modes,
// and the failures with their reports and the files they leave.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_binary.hpp"
#include "app/sites.hpp"

namespace splarn::test {
namespace {

// Lines "1" .. "n" (each with CR LF), from `first`.
std::string numbered_lines(unsigned long first, unsigned long last) {
  std::string s;
  for (unsigned long i = first; i <= last; ++i) {
    s += std::to_string(i);
    s += crlf;
  }
  return s;
}

std::string report_line(const std::string& message, const std::string& label, site::Site where) {
  // Two groups of four hex digits, the colon and the terminator take 10 of the 16 bytes. The width
  // in the format is only a minimum, so snprintf gets the size and would cut a longer value short.
  char addr[16];
  std::snprintf(addr, sizeof addr, "%04X:%04X", unsigned(code_segment), unsigned(site::offset(where)));
  std::string line = message + " in line " + (label.empty() ? std::string("No line number in ") : label + " of ");
  return crlf + line + "module SPLARN   at address " + addr + crlf;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The sizes are compared first because the subtraction is unsigned: with a tail longer than `s`
  // it would wrap to a huge position and compare would throw.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------
// The split: part one gets the nearest integer to half the lines, a half
// going to the even neighbour; part two the rest.  Counts of 65534 lines and
// more are cut exactly like the small ones.

struct SplitCase {
  std::string name;
  std::string source;
  // The bodies are given without the header; the test puts part_header() in front of them when it
  // compares whole files.
  std::string part_one_body, part_two_body;
  std::string shown_count;  // the last count shown, "" for none
  std::string shown_half;   // the "Lines per new file:" value as printed
};

SplitCase counted(unsigned long n, unsigned long one, const char* count, const char* half) {
  return {std::to_string(n) + " lines", numbered_lines(1, n), numbered_lines(1, one), numbered_lines(one + 1, n), count, half};
}

TEST(CutOnFiles, SplitTableAndLineEnds) {
  std::vector<SplitCase> cases = {
      counted(0, 0, "", " 0 "),
      counted(1, 0, " 1 ", " .5 "),
      counted(2, 1, " 2 ", " 1 "),
      counted(3, 2, " 3 ", " 1.5 "),
      counted(5, 2, " 5 ", " 2.5 "),
      counted(7, 4, " 7 ", " 3.5 "),
      counted(9, 4, " 9 ", " 4.5 "),
      counted(11, 6, " 11 ", " 5.5 "),
      counted(65533, 32766, " 65533 ", " 32766.5 "),
      counted(65534, 32767, " 65534 ", " 32767 "),
      counted(65535, 32768, " 65535 ", " 32767.5 "),
      counted(1000001, 500000, " 1000001 ", " 500000.5 "),
      // The last line without a line end is counted and written with one.
      {"no final line end", "a\r\nb\r\nc", "a\r\nb\r\n", "c\r\n", " 3 ", " 1.5 "},
      // Line feeds alone do not end a line: the whole text is one line.
      {"line feeds only", "a\nb\nc\n", "", "a\nb\nc\n\r\n", " 1 ", " .5 "},
      // Ctrl-Z ends the text: nothing after it reaches either part.
      {"ctrl-z", "a\r\nb\r\n\x1A" "c\r\nd\r\n", "a\r\n", "b\r\n", " 2 ", " 1 "},
  };

  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto d = std::make_unique<ProgramDrive>();
    d->put("SRC.TXT", cases[i].source);
    // Existing part files, longer than what the cut writes, are replaced
    // without a question.
    if (i % 3 == 0) {
      d->put("P1.TXT", std::string(3000, 'o') + crlf);
      d->put("p2.txt", std::string(3000, 't') + crlf);
    }
    // Alternate the two cut modes.
    if (i % 2 == 0) {
      runs.push_back(std::make_unique<ProgramRun>(*d, std::vector<std::string>{}, "SRC.TXT\rP1.TXT\rP2.TXT\r"));
    } else {
      d->put("Splarn.cfg", "SRC.TXT\r\nP1.TXT\r\nP2.TXT\r\n");
      runs.push_back(std::make_unique<ProgramRun>(*d, std::vector<std::string>{"/cfg"}, ""));
    }
    drives.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SplitCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runs[i]->wait(), 0);
    std::string out = runs[i]->output();
    // A completed cut says nothing on standard error, unless its document
    // held line feeds without a carriage return.
    const bool lone_lf = c.source.find('\n') != std::string::npos && c.source.find("\r\n") == std::string::npos;
    EXPECT_EQ(runs[i]->errors(),
              lone_lf ? "splarn: warning: ~/splarn/SRC.TXT (C:\\SPLARN\\SRC.TXT) has Linux line ends (line feeds"
                        " without a carriage return), which SPLARN does not take as line ends\n"
                        "splarn: take its lines as they are with SPLARN_LINE_ENDS=LF, or convert it with:"
                        " sed -i 's/\\r*$/\\r/' ~/splarn/SRC.TXT\n"
                      : "");
    EXPECT_EQ(drives[i]->get("P1.TXT"), part_header() + c.part_one_body);
    EXPECT_EQ(drives[i]->get(i % 3 == 0 ? "p2.txt" : "P2.TXT"), part_header() + c.part_two_body);
    if (i % 3 == 0) {
      EXPECT_EQ(drives[i]->get("P2.TXT"), std::nullopt) << "the existing p2.txt is the part";
    }
    EXPECT_EQ(drives[i]->get("SRC.TXT"), c.source) << "the source must stay as it was";
    // The last count shown comes right before the half.
    std::string counted_part = "Lines Counted:" + crlf;
    if (!c.shown_count.empty()) counted_part = c.shown_count + crlf;
    EXPECT_TRUE(contains_in_order(out, {"Counting lines in SRC.TXT" + crlf, counted_part,
                                        "Lines per new file:" + crlf + c.shown_half + crlf,
                                        "Outputing part one of SRC.TXT to P1.TXT..." + crlf,
                                        "Outputing part two of SRC.TXT to P2.TXT..." + crlf, "Complete!" + crlf,
                                        "\xFE Thank you for using SPLARN!" + crlf}));
    EXPECT_EQ(out.find("Overflow"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Cut, then rebuild: the header followed by every line of the source, in
// every combination of the modes.

TEST(CutOnFiles, RoundTripInAllFourModes) {
  // The lines are chosen for what a copy could damage: an empty line, leading blanks, a comma and
  // quotes, 300 characters without a break, and bytes above 7F. The blank after \xB2 also ends the
  // escape, which would otherwise swallow the c of "code".
  const std::string body = "first line\r\n\r\n  indented, with \"quotes\"\r\n" + std::string(300, 'x') + crlf +
                           "\xB0\xB1\xB2 code page 437\r\nlast line\r\n";
  struct Pair {
    bool cut_from_file, rebuild_from_file;
  };
  // Two pairs are enough to use each of the four modes once: a typed cut with a rebuild from
  // rebuild.cfg, then a cut from Splarn.cfg with a typed rebuild.
  const Pair pairs[] = {{false, true}, {true, false}};
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> cuts;
  for (const Pair& p : pairs) {
    auto d = std::make_unique<ProgramDrive>();
    d->put("SRC.TXT", body);
    if (p.cut_from_file) {
      d->put("Splarn.cfg", "SRC.TXT\r\nONE.PRT\r\nTWO.PRT\r\n");
      cuts.push_back(std::make_unique<ProgramRun>(*d, std::vector<std::string>{"/CFG"}, ""));
    } else {
      cuts.push_back(std::make_unique<ProgramRun>(*d, std::vector<std::string>{}, "SRC.TXT\rONE.PRT\rTWO.PRT\r"));
    }
    drives.push_back(std::move(d));
  }
  std::vector<std::unique_ptr<ProgramRun>> rebuilds;
  for (std::size_t i = 0; i < 2; ++i) {
    // A rebuild reads the part files of its cut, so it may start only when that cut has ended.
    // This is an ASSERT because without the parts the rest of the test has nothing to work on.
    ASSERT_EQ(cuts[i]->wait(), 0);
    const ProgramDrive& d = *drives[i];
    if (pairs[i].rebuild_from_file) {
      // Here the three names share one line, separated by a comma and a blank, whereas the cut's
      // parameter file has one name to a line. The blanks must not become part of the names, or
      // the parts would not be found.
      d.put("rebuild.cfg", "ONE.PRT, TWO.PRT, NEW.TXT\r\n");
      rebuilds.push_back(std::make_unique<ProgramRun>(d, std::vector<std::string>{"/cfg", "/r"}, ""));
    } else {
      // The blanks in front of the switch are deliberate input: it must be recognised with them,
      // and in lower case.
      rebuilds.push_back(std::make_unique<ProgramRun>(d, std::vector<std::string>{"  /r"}, "ONE.PRT\rTWO.PRT\rNEW.TXT\r"));
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    ASSERT_EQ(rebuilds[i]->wait(), 0);
    const ProgramDrive& d = *drives[i];
    // Each part brought its own header, and the rebuilt file must have exactly one, followed by
    // the source byte for byte.
    EXPECT_EQ(d.get("NEW.TXT"), part_header() + body);
    auto one = d.get("ONE.PRT"), two = d.get("TWO.PRT");
    // Both optionals are checked before `*one` is read, since reading an empty optional is
    // undefined.
    ASSERT_TRUE(one && two);
    // Six lines: three in each part.
    EXPECT_EQ(*one, part_header() + "first line\r\n\r\n  indented, with \"quotes\"\r\n");
    std::string out = rebuilds[i]->output();
    EXPECT_TRUE(contains_in_order(out, {"Rebuilding NEW.TXT..." + crlf, "Complete!" + crlf,
                                        "\xFE Thank you for using SPLARN!" + crlf,
                                        "\xFE Every part file starts with a four-line header; keep it as it is." + crlf,
                                        "\xFE To join two part files into one document again, run the program" + crlf,
                                        "  with /R, or with /CFG /R to take the three names from rebuild.cfg." + crlf}));
    // contains_in_order accepts more text after its last piece, so this check makes the hint the
    // very last bytes of the output.
    EXPECT_TRUE(ends_with(out, "  with /R, or with /CFG /R to take the three names from rebuild.cfg." + crlf));
  }
}

// Device names given as part files: the bytes go to the device, and no file
// of that name appears.  NUL swallows its part; SCRN: prints through the
// screen and CONS: by direct console output, both of which reach the
// redirected standard output.
TEST(CutOnFiles, DeviceNamesAsPartFiles) {
  const std::string source = "alpha\r\nbeta\r\ngamma\r\n";  // 2 lines, then 1
  const std::string creator = "SPLARN 1.0 part file - the rebuild drops these first four lines";
  ProgramDrive screen_drive, console_drive;
  screen_drive.put("SRC.TXT", source);
  console_drive.put("SRC.TXT", source);
  // The two runs also vary how a device is spelled: bare, in lower case with a colon, and, in the
  // second run, with an extension as nul.txt. Each run sends one part to NUL and the other to a
  // device that can be seen in the output.
  ProgramRun to_screen(screen_drive, {}, "SRC.TXT\rNUL\rscrn:\r");
  ProgramRun to_console(console_drive, {}, "SRC.TXT\rCONS:\rnul.txt\r");

  ASSERT_EQ(to_screen.wait(), 0);
  std::string out = to_screen.output();
  EXPECT_TRUE(contains_in_order(out, {"Outputing part one of SRC.TXT to NUL...", "Outputing part two of SRC.TXT to scrn:...",
                                      creator, "gamma", "Complete!"}));
  // The program prints the names it was given but not the text of the source, so "beta" could
  // appear only if part one had reached the screen.
  EXPECT_EQ(out.find("beta"), std::string::npos) << "part one goes nowhere";
  ASSERT_EQ(to_console.wait(), 0);
  out = to_console.output();
  EXPECT_TRUE(contains_in_order(out, {"Outputing part one of SRC.TXT to CONS:...", creator + crlf, "alpha" + crlf,
                                      "beta" + crlf, "Outputing part two of SRC.TXT to nul.txt...", "Complete!"}));
  EXPECT_EQ(out.find("gamma"), std::string::npos);
  for (const ProgramDrive* d : {&screen_drive, &console_drive}) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d->dir())) names.push_back(e.path().filename().string());
    // The exact list shows that no file was created under a device name. The runs' own .run
    // directories do not appear, because they lie in the drive's root and not in the program's
    // directory.
    EXPECT_EQ(names, std::vector<std::string>{"SRC.TXT"});
    EXPECT_EQ(d->get("SRC.TXT"), source);
  }
}

// The rebuild joins the bodies of whatever two files it is given, in the
// order given, each after its first four lines, whatever those hold.
TEST(RebuildOnFiles, JoinTable) {
  // `files` is put on the drive before the run, `typed` is the standard input, and `rebuilt` is
  // the whole expected OUT.TXT with its header.
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::string typed;  // the three names
    std::string rebuilt;
  };
  const std::string h = part_header();
  // For the files not written by the program, A.TXT has exactly four lines and so adds nothing,
  // while B.TXT loses its first four and adds "five" and "six", the latter gaining a CR LF. One
  // file may serve as both parts, even in another letter case, since both times it is only read.
  const std::vector<Case> cases = {
      {"two parts", {{"A.PRT", h + "1\r\n2\r\n"}, {"B.PRT", h + "3\r\n"}}, "A.PRT\rB.PRT\rOUT.TXT\r",
       h + "1\r\n2\r\n3\r\n"},
      {"the parts in the other order", {{"A.PRT", h + "1\r\n"}, {"B.PRT", h + "2\r\n"}}, "B.PRT\rA.PRT\rOUT.TXT\r",
       h + "2\r\n1\r\n"},
      {"one file as both parts", {{"A.PRT", h + "x\r\ny\r\n"}}, "A.PRT\ra.prt\rOUT.TXT\r",
       h + "x\r\ny\r\nx\r\ny\r\n"},
      {"header-only parts of an empty source", {{"A.PRT", h}, {"B.PRT", h}}, "A.PRT\rB.PRT\rOUT.TXT\r", h},
      {"files not written by the program", {{"A.TXT", "a\r\nb\r\nc\r\nd\r\n"}, {"B.TXT", "1\r\n2\r\n3\r\n4\r\nfive\r\nsix"}},
       "A.TXT\rB.TXT\rOUT.TXT\r", h + "five\r\nsix\r\n"},
      {"an existing, longer rebuilt file is replaced",
       {{"A.PRT", h + "1\r\n"}, {"B.PRT", h + "2\r\n"}, {"OUT.TXT", std::string(4000, 'o')}},
       "A.PRT\rB.PRT\rOUT.TXT\r", h + "1\r\n2\r\n"},
  };
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const Case& c : cases) {
    auto d = std::make_unique<ProgramDrive>();
    for (const auto& [name, bytes] : c.files) d->put(name, bytes);
    runs.push_back(std::make_unique<ProgramRun>(*d, std::vector<std::string>{"/R"}, c.typed));
    drives.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runs[i]->wait(), 0);
    EXPECT_EQ(runs[i]->errors(), "") << "nothing on standard error after a normal run";
    EXPECT_TRUE(contains_in_order(runs[i]->output(), {"Rebuilding OUT.TXT..." + crlf, "Complete!" + crlf}));
    EXPECT_EQ(drives[i]->get("OUT.TXT"), c.rebuilt);
    // The parts are left as they were.
    for (const auto& [name, bytes] : c.files) {
      // OUT.TXT is skipped because in the last case it is listed among the files and the run is
      // meant to replace it.
      if (name != "OUT.TXT") {
        EXPECT_EQ(drives[i]->get(name), bytes) << name;
      }
    }
  }
}

// The interactive run shows its prompts and the names typed, in order.
TEST(CutOnFiles, InteractivePromptsAndTitle) {
  ProgramDrive d;
  d.put("SRC.TXT", "a\r\nb\r\n");
  ProgramRun cut(d, {}, "SRC.TXT\rP1.TXT\rP2.TXT\r");
  // Sharing the drive with the cut is possible because each run numbers its own directory for
  // input and output, and with an empty input this one never gets a name to open.
  ProgramRun rebuild(d, {"/R"}, "");  // started at once: its input ends at the first prompt
  EXPECT_EQ(cut.wait(), 0);
  EXPECT_EQ(rebuild.wait(), 62);  // "Input past end of file"
  // Each typed name is expected after its prompt, so the input must be echoed although it comes
  // from a file. The prompts are compared byte for byte and have to change together with the
  // program's text.
  EXPECT_TRUE(contains_in_order(
      cut.output(), {"VERSION 1.0", "Text cutter and rebuilder",
                     "Enter the full path and file name of the file you wish to cut: " + crlf, "SRC.TXT",
                     "Enter the filename that the 1st half if the DOC will be saved to: " + crlf, "P1.TXT",
                     "Enter the filename that the 2nd half of the DOC will be saved to: " + crlf, "P2.TXT",
                     "Counting lines in SRC.TXT"}));
  EXPECT_TRUE(contains_in_order(rebuild.output(), {"Enter the filename containing the 1st half of the DOC: " + crlf}));
}

// ---------------------------------------------------------------------------
// Failures: each ends the run with one report, its line label and the
// address of the failing call, and leaves the files as the failure found
// them (what was written before it is in its file).

struct FailureCase {
  // Also the key into `diagnostics` below, so a renamed case must be renamed there too.
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::map<std::string, std::string> files;  // put before the run
  // The message gives two expectations: the report's text and, through error_number, the exit
  // status. The label is the line number the report prints, or "" when it prints none.
  std::string message, label;
  // Tells apart failures with the same message and label, such as a source that cannot be opened
  // by part one and one that cannot be opened by part two.
  site::Site where;
  // After the run: the content of a file, or nullopt for "must not exist".
  std::map<std::string, std::optional<std::string>> expect;
  // Stays last and has a default, so rows can leave it out; only the row for the missing directory
  // sets it.
  bool no_program_dir = false;
};

TEST(FailuresOnFiles, ReportAndFilesLeft) {
  const std::string src = "a\r\nb\r\nc\r\n";
  const std::string part = part_header() + "x\r\n";
  const std::string rcfg = "P1.TXT\r\nP2.TXT\r\nOUT.TXT\r\n";
  const std::vector<FailureCase> cases = {
      {"directory c:\\splarn missing", {"/CFG"}, "", {}, "Path not found", "", site::change_dir, {}, true},
      {"missing source", {}, "NONE.TXT\rP1.TXT\rP2.TXT\r", {}, "File not found", "75", site::count_open_source,
       {{"P1.TXT", std::nullopt}, {"P2.TXT", std::nullopt}}},
      {"empty source name", {}, "\rP1.TXT\rP2.TXT\r", {{"SRC.TXT", src}}, "Bad file name or number", "75",
       site::count_open_source, {{"P1.TXT", std::nullopt}}},
      {"part one is the source", {}, "SRC.TXT\rsrc.txt\rP2.TXT\r", {{"SRC.TXT", src}}, "File already open", "75",
       site::one_open, {{"SRC.TXT", src}, {"P2.TXT", std::nullopt}}},
      {"part two is part one", {}, "SRC.TXT\rP1.TXT\rP1.TXT\r", {{"SRC.TXT", src}}, "File already open", "75",
       site::two_open, {{"SRC.TXT", src}, {"P1.TXT", part_header() + "a\r\nb\r\n"}}},
      {"part two is the source", {}, "SRC.TXT\rP1.TXT\rSRC.TXT\r", {{"SRC.TXT", src}}, "File already open", "75",
       site::two_open, {{"SRC.TXT", src}, {"P1.TXT", part_header() + "a\r\nb\r\n"}}},
      {"part one is the parameter file", {"/cfg"}, "",
       {{"SRC.TXT", src}, {"Splarn.cfg", "SRC.TXT\r\nSPLARN.CFG\r\nP2.TXT\r\n"}}, "File already open", "75",
       site::one_open, {{"Splarn.cfg", "SRC.TXT\r\nSPLARN.CFG\r\nP2.TXT\r\n"}, {"P2.TXT", std::nullopt}}},
      // The parameter file is still open on channel 1 while part two is
      // created.
      {"part two is the parameter file", {"/CFG"}, "",
       {{"SRC.TXT", src}, {"Splarn.cfg", "SRC.TXT\r\nP1.TXT\r\nsplarn.cfg\r\n"}}, "File already open", "75",
       site::two_open,
       {{"Splarn.cfg", "SRC.TXT\r\nP1.TXT\r\nsplarn.cfg\r\n"}, {"P1.TXT", part_header() + "a\r\nb\r\n"}}},
      // An empty line is an empty name; the job fails when it opens it.
      {"Splarn.cfg with an empty line for part one", {"/cfg"}, "",
       {{"SRC.TXT", src}, {"Splarn.cfg", "SRC.TXT\r\n\r\nP2.TXT\r\n"}}, "Bad file name or number", "75",
       site::one_open, {{"P2.TXT", std::nullopt}, {"SRC.TXT", src}}},
      {"missing Splarn.cfg", {"/cfg"}, "", {{"SRC.TXT", src}}, "File not found", "50", site::cut_param_open,
       {{"P1.TXT", std::nullopt}}},
      {"Splarn.cfg with two names", {"/cfg"}, "", {{"SRC.TXT", src}, {"Splarn.cfg", "SRC.TXT\r\nP1.TXT\r\n"}},
       "Input past end of file", "50", site::cut_param_field_3, {{"P1.TXT", std::nullopt}}},
      {"Splarn.cfg with line feeds only", {"/cfg"}, "", {{"SRC.TXT", src}, {"Splarn.cfg", "SRC.TXT\nP1.TXT\nP2.TXT\n"}},
       "Input past end of file", "50", site::cut_param_field_2, {{"P1.TXT", std::nullopt}}},
      {"keyboard input ends in a cut", {}, "SRC.TXT\r", {{"SRC.TXT", src}}, "Input past end of file", "",
       site::cut_names_read_2, {{"P1.TXT", std::nullopt}}},
      {"keyboard input ends in a rebuild", {"/r"}, "P1.TXT\r", {{"P1.TXT", part}}, "Input past end of file", "100",
       site::rebuild_names_read_2, {{"P1.TXT", part}}},
      {"missing part one", {"/R"}, "NONE.TXT\rP2.TXT\rOUT.TXT\r", {{"P2.TXT", part}}, "File not found", "175",
       site::rebuild_open_one, {{"OUT.TXT", std::nullopt}}},
      {"missing part two", {"/R"}, "P1.TXT\rNONE.TXT\rOUT.TXT\r", {{"P1.TXT", part}}, "File not found", "175",
       site::rebuild_open_two, {{"OUT.TXT", std::nullopt}}},
      {"rebuilt name is part one", {"/R"}, "P1.TXT\rP2.TXT\r.\\P1.TXT\r", {{"P1.TXT", part}, {"P2.TXT", part}},
       "File already open", "175", site::rebuild_open_out, {{"P1.TXT", part}, {"P2.TXT", part}}},
      {"rebuilt name is part two", {"/R"}, "P1.TXT\rP2.TXT\rp2.txt\r", {{"P1.TXT", part}, {"P2.TXT", part}},
       "File already open", "175", site::rebuild_open_out, {{"P1.TXT", part}, {"P2.TXT", part}}},
      {"rebuilt name is the parameter file", {"/CFG", "/R"}, "",
       {{"P1.TXT", part}, {"P2.TXT", part}, {"rebuild.cfg", "P1.TXT\r\nP2.TXT\r\nREBUILD.CFG\r\n"}},
       "File already open", "175", site::rebuild_open_out,
       {{"rebuild.cfg", "P1.TXT\r\nP2.TXT\r\nREBUILD.CFG\r\n"}, {"P1.TXT", part}}},
      {"empty rebuilt name", {"/R"}, "P1.TXT\rP2.TXT\r\r", {{"P1.TXT", part}, {"P2.TXT", part}},
       "Bad file name or number", "175", site::rebuild_open_out, {{"P1.TXT", part}}},
      {"rebuild.cfg with one name", {"/cfg /r"}, "", {{"P1.TXT", part}, {"rebuild.cfg", "P1.TXT\r\n"}},
       "Input past end of file", "150", site::rebuild_param_field_2, {{"OUT.TXT", std::nullopt}}},
      {"part one shorter than a header", {"/CFG", "/R"}, "",
       {{"P1.TXT", "1\r\n2\r\n3\r\n"}, {"P2.TXT", part}, {"rebuild.cfg", rcfg}}, "Input past end of file", "175",
       site::rebuild_skip_one, {{"OUT.TXT", part_header()}, {"P1.TXT", "1\r\n2\r\n3\r\n"}}},
      {"part two empty", {"/R"}, "P1.TXT\rP2.TXT\rOUT.TXT\r", {{"P1.TXT", part}, {"P2.TXT", ""}},
       "Input past end of file", "175", site::rebuild_skip_two, {{"OUT.TXT", part_header() + "x\r\n"}, {"P2.TXT", ""}}},
  };

  // What standard error says after each report (HOME is the drive's root):
  // its lines, each piece in order.
  const std::map<std::string, std::vector<std::string>> diagnostics = {
      {"directory c:\\splarn missing",
       {"splarn: Path not found (76): the program's directory c:\\splarn is the host directory ~/splarn, which does"
        " not exist\n",
        "splarn: create it with: mkdir -p ~/splarn\n"}},
      {"missing source",
       {"splarn: File not found (53): \"NONE.TXT\" (C:\\SPLARN\\NONE.TXT), looked for as ~/splarn/NONE.TXT in any"
        " letter case, does not exist\n"}},
      {"empty source name", {"splarn: Bad file name or number (52): a file name is empty\n"}},
      {"part one is the source",
       {"splarn: File already open (55): \"src.txt\" (C:\\SPLARN\\SRC.TXT) is already open in this run"}},
      {"part two is part one", {"splarn: File already open (55): \"P1.TXT\" (C:\\SPLARN\\P1.TXT) is already open"}},
      {"part two is the source", {"splarn: File already open (55): \"SRC.TXT\" (C:\\SPLARN\\SRC.TXT) is already"}},
      {"part one is the parameter file", {"splarn: File already open (55): \"SPLARN.CFG\""}},
      {"part two is the parameter file", {"splarn: File already open (55): \"splarn.cfg\" (C:\\SPLARN\\SPLARN.CFG)"}},
      {"Splarn.cfg with an empty line for part one", {"splarn: Bad file name or number (52): a file name is empty\n"}},
      {"missing Splarn.cfg",
       {"splarn: File not found (53): \"Splarn.cfg\" (C:\\SPLARN\\SPLARN.CFG), looked for as ~/splarn/Splarn.cfg"}},
      {"Splarn.cfg with two names",
       {"splarn: Input past end of file (62): ~/splarn/Splarn.cfg (C:\\SPLARN\\SPLARN.CFG) ended before all that"
        " was to be read from it\n"}},
      {"Splarn.cfg with line feeds only",
       {"splarn: Input past end of file (62): ~/splarn/Splarn.cfg (C:\\SPLARN\\SPLARN.CFG) has Linux line ends"
        " (line feeds without a carriage return), which SPLARN does not take as line ends\n",
        "splarn: take its lines as they are with SPLARN_LINE_ENDS=LF, or convert it with:"
        " sed -i 's/\\r*$/\\r/' ~/splarn/Splarn.cfg\n"}},
      {"keyboard input ends in a cut",
       {"splarn: Input past end of file (62): standard input ended before all the names were read\n"}},
      {"keyboard input ends in a rebuild",
       {"splarn: Input past end of file (62): standard input ended before all the names were read\n"}},
      {"missing part one", {"splarn: File not found (53): \"NONE.TXT\""}},
      {"missing part two", {"splarn: File not found (53): \"NONE.TXT\""}},
      {"rebuilt name is part one", {"splarn: File already open (55): \".\\P1.TXT\" (C:\\SPLARN\\P1.TXT)"}},
      {"rebuilt name is part two", {"splarn: File already open (55): \"p2.txt\""}},
      {"rebuilt name is the parameter file", {"splarn: File already open (55): \"REBUILD.CFG\""}},
      {"empty rebuilt name", {"splarn: Bad file name or number (52): a file name is empty\n"}},
      {"rebuild.cfg with one name", {"splarn: Input past end of file (62): ~/splarn/rebuild.cfg"}},
      {"part one shorter than a header", {"splarn: Input past end of file (62): ~/splarn/P1.TXT (C:\\SPLARN\\P1.TXT)"}},
      {"part two empty", {"splarn: Input past end of file (62): ~/splarn/P2.TXT (C:\\SPLARN\\P2.TXT) ended"}},
  };

  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const FailureCase& c : cases) {
    auto d = std::make_unique<ProgramDrive>(!c.no_program_dir);
    for (const auto& [name, bytes] : c.files) d->put(name, bytes);
    runs.push_back(std::make_unique<ProgramRun>(*d, c.args, c.input));
    drives.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FailureCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runs[i]->wait(), error_number(c.message));
    std::string out = runs[i]->output();
    std::string report = report_line(c.message, c.label, c.where);
    EXPECT_TRUE(ends_with(out, report)) << "expected the output to end with\n"
                                        << report << "\nbut its last bytes are\n"
                                        << out.substr(out.size() > 200 ? out.size() - 200 : 0);
    EXPECT_EQ(out.find("Thank you for using"), std::string::npos);
    EXPECT_EQ(out.find("Complete!"), std::string::npos);
    for (const auto& [name, content] : c.expect) EXPECT_EQ(drives[i]->get(name), content) << name;
    // The diagnostic: its pieces in order, every line one of "splarn:".
    const std::string errors = runs[i]->errors();
    auto said = diagnostics.find(c.name);
    if (said == diagnostics.end()) {
      ADD_FAILURE() << "no diagnostic listed for this case; standard error: " << errors;
    } else {
      EXPECT_TRUE(contains_in_order(errors, said->second)) << errors;
    }
    EXPECT_FALSE(errors.empty());
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("splarn: ", 0), 0u) << errors;
    EXPECT_TRUE(errors.empty() || errors.back() == '\n') << errors;
    EXPECT_EQ(out.find("splarn:"), std::string::npos) << "standard output holds no diagnostic";
  }
}

// The report line the README shows, to the letter, and the run that gives
// it: a rebuild whose part one is missing.
TEST(FailuresOnFiles, TheReadmeReportLine) {
  const std::string line = "File not found in line 175 of module SPLARN   at address 1F4A:067C";
  std::ifstream readme(std::string(SPLARN_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << readme.rdbuf();
  EXPECT_NE(text.str().find("    " + line + "\n"), std::string::npos) << "README.md no longer shows the line";

  ProgramDrive drive;
  drive.put("P2.TXT", part_header() + "x\r\n");
  ProgramRun run(drive, {"/R"}, "P1.TXT\rP2.TXT\rOUT.TXT\r");
  EXPECT_EQ(run.wait(), 53);
  EXPECT_TRUE(ends_with(run.output(), crlf + line + crlf)) << run.output();
}

}  // namespace
}  // namespace splarn::test
