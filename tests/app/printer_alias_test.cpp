// The real program with a printer or a port set to the document's own host
// file: the job must never write into the file it reads.  Printer echo
// asked for while the document is open is refused with the bell (and the
// cut goes on as if it had not been asked); the printer or port named as a
// part file is "File already open".
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_child.hpp"

namespace splarn::test {
namespace {

using namespace std::chrono_literals;

std::string document(unsigned long lines) {
  std::string doc;
  for (unsigned long i = 1; i <= lines; ++i) doc += std::to_string(i) + " line of the document\r\n";
  return doc;
}

TEST(SourceBehindADevice, PrinterEchoIntoTheDocumentIsRefusedWithTheBell) {
  ProgramDrive drive;
  const std::string doc = document(1000000);
  drive.put("SRC.TXT", doc);
  ChildSetup s;
  s.in = s.out = s.err = Std::terminal;
  s.env = {"SPLARN_LPT1=" + drive.file("SRC.TXT").string()};
  ChildRun run(drive, s);
  ASSERT_TRUE(run.wait_until([&] { return run.raw_mode(); }, 10s));
  run.type("SRC.TXT\rP1.TXT\rP2.TXT\r");
  ASSERT_TRUE(run.wait_text("Counting lines in", 10s));
  const std::size_t before = run.screen().size();
  run.type("\x10");  // Ctrl+P
  ASSERT_TRUE(run.wait_until([&] { return run.screen().find('\a', before) != std::string::npos; }, 5s))
      << "no bell for the refused echo";
  const Ending e = run.wait(60s);
  ASSERT_FALSE(e.timed_out);
  EXPECT_EQ(e.status, 0);
  EXPECT_TRUE(drive.get("SRC.TXT") == doc) << "the document changed";
  EXPECT_TRUE(drive.get("P1.TXT") == part_header() + document(500000));
}

TEST(SourceBehindADevice, PrinterOrPortAsAPartFileIsAlreadyOpen) {
  struct Case {
    const char* part_one;
    const char* setting;
  };
  const Case cases[] = {{"LPT1:", "SPLARN_LPT1"}, {"PRN", "SPLARN_LPT1"}, {"LPT2", "SPLARN_LPT2"},
                        {"AUX", "SPLARN_COM1"},   {"COM2", "SPLARN_COM2"}};
  const std::string doc = document(20);
  std::vector<std::unique_ptr<ProgramDrive>> drives;
  std::vector<std::unique_ptr<ChildRun>> runs;
  for (const Case& c : cases) {
    drives.push_back(std::make_unique<ProgramDrive>());
    drives.back()->put("SRC.TXT", doc);
    ChildSetup s;
    s.input = std::string("SRC.TXT\r") + c.part_one + "\rP2.TXT\r";
    s.env = {std::string(c.setting) + "=" + drives.back()->file("SRC.TXT").string()};
    runs.push_back(std::make_unique<ChildRun>(*drives.back(), s));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].part_one);
    const Ending e = runs[i]->wait(30s);
    ASSERT_FALSE(e.timed_out);
    EXPECT_EQ(e.status, 55);
    EXPECT_NE(runs[i]->output().find("File already open"), std::string::npos) << runs[i]->output();
    EXPECT_TRUE(drives[i]->get("SRC.TXT") == doc) << "the document changed";
  }
}

// Printer echo switched on at the first prompt, with LPT1 set to a file the
// job then names: the echo holds that file, so the job's open of it is
// "File already open", and the file holds what was echoed and nothing of
// the job.  (Opened all the same, the source was counted with the echoed
// prompt in it, and part two got the farewell lines after its channel was
// closed.)
TEST(SourceBehindADevice, PrinterEchoHoldsThePrintersFileForTheJob) {
  struct Case {
    const char* what;
    const char* printer;  // the file LPT1 names
    bool exists;          // before the run
    bool part_one_made;
  };
  const Case cases[] = {{"the source", "SRC.TXT", true, false}, {"part two", "P2.TXT", false, true}};
  const std::string doc = document(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramDrive drive;
    drive.put("SRC.TXT", doc);
    ChildSetup s;
    s.in = s.out = s.err = Std::terminal;
    s.env = {"SPLARN_LPT1=" + drive.file(c.printer).string()};
    ChildRun run(drive, s);
    ASSERT_TRUE(run.wait_until([&] { return run.raw_mode(); }, 10s));
    run.type("\x10SRC.TXT\rP1.TXT\rP2.TXT\r");
    ASSERT_TRUE(run.wait_text("Hit any key", 20s)) << run.screen_text();
    // The exit prompt discards what came before it stood: a key until it ends.
    int typed = 0;
    run.wait_until([&] {
      if (++typed % 16 == 0) run.type("x");
      return run.has_ended();
    }, 20s);
    const Ending e = run.wait(1s);
    EXPECT_NE(run.screen_text().find("File already open"), std::string::npos);
    ASSERT_FALSE(e.timed_out);
    EXPECT_EQ(e.status, 55);
    const std::optional<std::string> printed = drive.get(c.printer);
    ASSERT_TRUE(printed.has_value());
    const std::string echoed = c.exists ? printed->substr(std::min(doc.size(), printed->size())) : *printed;
    if (c.exists) {
      EXPECT_TRUE(printed->compare(0, doc.size(), doc) == 0) << "the document changed";
    }
    // The echo: the names as entered, the report; no header, no line of the document.
    EXPECT_NE(echoed.find("SRC.TXT"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("line of the document"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("SPLARN 1.0 part file"), std::string::npos) << echoed;
    EXPECT_EQ(drive.get("P1.TXT").has_value(), c.part_one_made);
    if (c.part_one_made) {
      EXPECT_TRUE(drive.get("P1.TXT") == part_header() + document(10));
    }
  }
}

}  // namespace
}  // namespace splarn::test
