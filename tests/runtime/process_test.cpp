// Process start and end over in-memory twins: the report and the exit
// prompt, redirection, labelled groups, failures while closing, the break,
// the host's terminate request, the start-up checks.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/drives.hpp"
#include "host/key_decoder.hpp"
#include "host/host_state.hpp"
#include "runtime/break.hpp"
#include "runtime/command_tail.hpp"
#include "runtime/error.hpp"
#include "runtime/location.hpp"
#include "runtime/failure.hpp"
#include "runtime/process.hpp"
#include "runtime/wait.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

const std::string prompt = "\r\nHit any key to return to system\r\n";

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_watcher();
    process = ProcessState{};
    process.stdout_sink = &out;
    auto& h = process.hooks;
    h.close_all_channels = [this] {
      events += "close;";
      if (!close_errors.empty()) {
        std::uint16_t code = close_errors.front();
        close_errors.erase(close_errors.begin());
        raise_error(code);
      }
    };
    h.restore_console = [this] { events += "restore;"; };
    h.direct_output = [this](std::string_view s) { out.data.append(s); };
    h.end_read_step = [this] { events += "end-read;"; };
    process.services = &twin;
    twin.on_start = [this] {
      events += "start;";
      process.input.keys = &keys;
      return start_ok;
    };
    twin.on_stop = [this] { events += "stop;"; };
    twin.on_sleep = [this](int ms) {
      slept_ms += ms;
      clock.now += std::uint64_t(ms * host::ticks_per_second / 1000);
    };
  }
  void TearDown() override {
    test::reset_watcher();
    process = ProcessState{};
    set_line_labels({});
  }

  // A fresh start for the next row of a table.
  void fresh() {
    SetUp();
    out.data.clear();
    events.clear();
    env.clear();
    close_errors.clear();
  }

  int run(const std::function<void()>& flow) {
    env.push_back(nullptr);
    process.environment = env.data();
    try {
      start_program(flow);
    } catch (const test::Exited& e) {
      return e.status;
    }
    return -1;
  }

  test::TwinHost twin;
  test::VirtualClock clock;
  test::ScriptedKeys keys{clock};
  test::StringSink out;  // standard output and direct console output
  std::string events;
  std::vector<const char*> env;
  std::vector<std::uint16_t> close_errors;
  bool start_ok = true;
  int slept_ms = 0;
};

// The fixed directory missing, on a real (temporary) drive C.
class MissingDirectory : public Process {
 protected:
  void SetUp() override {
    Process::SetUp();
    saved_ = host::state.drives;
    char tmpl[] = "/tmp/splarn-proc-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    host::state.drives = host::Drives{};
    host::state.drives.roots['C'] = root_;
    host::state.drives.current_dir['C'] = "\\";
  }
  void TearDown() override {
    host::state.drives = saved_;
    std::filesystem::remove_all(root_);
    Process::TearDown();
  }
  static void flow() {
    statement();
    record_call_site(0x0031);
    change_directory("c:\\splarn");
    record_call_site(0x0032);
    raise_error(err::file_not_found);  // not reached
  }
  std::string root_;
  host::Drives saved_;
};

TEST_F(MissingDirectory, ReportThenEmptyLineThenPromptWaitingForAKey) {
  keys.push('t');        // type-ahead: discarded by the prompt
  keys.push('k', 1500);  // the key that ends the wait
  keys.push('n', 1600);  // after the end: never read
  EXPECT_EQ(run(flow), 76);
  EXPECT_EQ(out.data,
            "\r\nPath not found in line No line number in module SPLARN   at address 1F4A:0031\r\n" + prompt);
  EXPECT_EQ(process.current_error, err::path_not_found);
  EXPECT_EQ(events, "start;end-read;close;restore;stop;");
  EXPECT_EQ(slept_ms, 100);
  EXPECT_GE(clock.now, 1500u);
  EXPECT_LT(clock.now, 1600u);
}

TEST_F(MissingDirectory, RedirectedOutputGetsTheReportAndNoPrompt) {
  twin.stdout_console = false;
  keys.push('k', 1500);
  EXPECT_EQ(run(flow), 76);
  EXPECT_EQ(out.data, "\r\nPath not found in line No line number in module SPLARN   at address 1F4A:0031\r\n");
  EXPECT_TRUE(process.stdout_redirected);
  EXPECT_EQ(clock.now, 1000u);  // no wait for a key
  EXPECT_EQ(slept_ms, 0);
}

TEST_F(MissingDirectory, RedirectedInputAloneAlsoSkipsThePrompt) {
  twin.stdin_console = false;
  EXPECT_EQ(run(flow), 76);
  EXPECT_TRUE(process.stdin_redirected);
  EXPECT_FALSE(process.stdout_redirected);
  EXPECT_EQ(out.data.find("Hit any key"), std::string::npos);
}

TEST_F(Process, FailureInEachGroupReportedWithItsLabel) {
  static constexpr LineLabel labels[] = {
      {0x0100, 50}, {0x0200, 75}, {0x0300, 100}, {0x0400, 150}, {0x0500, 175}, {0x0600, 26624}};
  struct Case {
    std::uint16_t fail_at;
    const char* expected;
  };
  const Case cases[] = {
      {0x0040, "\r\nFile not found in line No line number in module SPLARN   at address 1F4A:0040\r\n"},
      {0x0101, "\r\nFile not found in line 50 of module SPLARN   at address 1F4A:0101\r\n"},
      {0x0233, "\r\nFile not found in line 75 of module SPLARN   at address 1F4A:0233\r\n"},
      {0x0301, "\r\nFile not found in line 100 of module SPLARN   at address 1F4A:0301\r\n"},
      {0x04FF, "\r\nFile not found in line 150 of module SPLARN   at address 1F4A:04FF\r\n"},
      {0x0510, "\r\nFile not found in line 175 of module SPLARN   at address 1F4A:0510\r\n"},
      {0x0601, "\r\nFile not found in line 26624 of module SPLARN   at address 1F4A:0601\r\n"},
  };
  twin.stdout_console = false;
  for (const Case& c : cases) {
    fresh();
    twin.stdout_console = false;
    // Statements at every 0x10 from the start; the failing call at fail_at.
    auto flow = [&] {
      set_line_labels(labels);
      for (std::uint16_t site = 0x0010; site < c.fail_at; site += 0x10) {
        statement();
        record_call_site(site);
      }
      record_call_site(c.fail_at);
      raise_error(err::file_not_found);
    };
    EXPECT_EQ(run(flow), 53);
    EXPECT_EQ(out.data, c.expected);
  }
}

TEST_F(Process, NormalEndClosesRestoresAndExitsQuietly) {
  keys.push('k', 1500);
  EXPECT_EQ(run([] { end_program(); }), 0);
  EXPECT_EQ(out.data, "");
  EXPECT_EQ(events, "start;close;restore;stop;");
  EXPECT_EQ(clock.now, 1000u);  // no prompt
}

// The runtime floor's state is the process state: a run started on a fresh
// state finds nothing of the run before it (its first report's note, the
// file with lone line feeds that a completed run warns of, the call site,
// the line labels, the command tail).
TEST_F(Process, AFreshRunKeepsNothingOfTheRunBefore) {
  static constexpr LineLabel labels[] = {{0x0100, 175}};
  keys.push('k', 1500);
  EXPECT_EQ(run([] {
    set_line_labels(labels);
    set_raw_command_tail("/CFG");
    record_call_site(0x0222);
    note_lone_line_feeds("C:\\SPLARN\\A.TXT", "/a.txt");
    FailureNote n;
    n.step = FailureNote::Step::open;
    n.typed = "A.TXT";
    note_failure(n);
    raise_error(err::file_not_found);
  }), 53);
  ASSERT_EQ(first_failure_note().typed, "A.TXT");
  ASSERT_NE(lone_line_feed_file(), nullptr);
  ASSERT_NE(out.data.find("in line 175"), std::string::npos);
  fresh();
  keys.push('k', 1500);
  EXPECT_EQ(run([] { end_program(); }), 0);
  EXPECT_EQ(first_failure_note().step, FailureNote::Step::none);
  EXPECT_EQ(lone_line_feed_file(), nullptr);
  // Neither the call site, the labels nor the command tail of the run
  // before: a report at once names no line number and the first address.
  EXPECT_EQ(command_tail(), "");
  fresh();
  keys.push('k', 1500);
  EXPECT_EQ(run([] { raise_error(err::file_not_found); }), 53);
  EXPECT_NE(out.data.find("1F4A:0000"), std::string::npos) << out.data;
  EXPECT_EQ(line_label_of(0x0222), std::nullopt);
}

TEST_F(Process, FailureWhileClosingIsReportedAndTheClosingGoesOn) {
  keys.push('k', 1500);
  close_errors = {err::disk_full};
  EXPECT_EQ(run([] {
    record_call_site(0x0222);
    raise_error(err::input_past_end);
  }), 62);  // the first report's number
  // The closing is still in the failing call's statement.
  EXPECT_EQ(out.data,
            "\r\nInput past end of file in line No line number in module SPLARN   at address 1F4A:0222\r\n"
            "\r\nDisk full in line No line number in module SPLARN   at address 1F4A:0222\r\n" + prompt);
  EXPECT_EQ(events, "start;end-read;close;end-read;close;restore;stop;");
  EXPECT_EQ(process.current_error, err::disk_full);
}

TEST_F(Process, FailureWhileClosingAtTheNormalEndBringsThePrompt) {
  keys.push('k', 1500);
  close_errors = {err::disk_full, err::device_io_error};
  EXPECT_EQ(run([] {
    record_call_site(0x0610);
    end_program();
  }), 61);  // the first failure of the closing
  EXPECT_EQ(out.data,
            "\r\nDisk full in line No line number in module SPLARN   at address 1F4A:0610\r\n"
            "\r\nDevice I/O error in line No line number in module SPLARN   at address 1F4A:0610\r\n" + prompt);
  EXPECT_EQ(events, "start;close;end-read;close;end-read;close;restore;stop;");
}

TEST_F(Process, BreakWritesBreakAtTheCursorThenThePromptBelow) {
  keys.push('t');       // type-ahead: discarded by the break
  keys.push(host::keys::ctrl_c, 1200);  // Ctrl+C
  keys.push('k', 1500);
  EXPECT_EQ(run([this] {
    out.data += "Lines:";
    for (;;) {
      statement();
      clock.now += 10;
      keys.key_available();  // the twin's watcher sees what arrived
    }
  }), 130);
  EXPECT_EQ(out.data, "Lines:*Break*" + prompt);
  EXPECT_EQ(process.current_error, err::break_code);
  EXPECT_EQ(events, "start;close;restore;stop;");
  EXPECT_GE(clock.now, 1500u);
}

// The run has ended at the exit prompt: Ctrl+C there is no break but a key
// like any other, and the status stays the report's or the break's.  A
// Ctrl+C typed before the prompt stood (during its discarding wait) is
// type-ahead and discarded with it.
TEST_F(Process, CtrlCAtThePromptEndsItAndKeepsTheStatus) {
  struct Case {
    const char* what;
    bool by_break;
    std::uint64_t ctrl_c_at;  // the Ctrl+C after the run's end
    bool waits_for_the_key;  // the prompt ends only on the 'k' at 1500
  };
  const Case cases[] = {
      {"after a report", false, 1300, false},
      {"after a break", true, 1300, false},
      {"a Ctrl+C during the discarding wait is type-ahead", false, 1201, true},
  };
  for (const Case& c : cases) {
    fresh();
    clock.now = 0;
    test::ScriptedKeys row_keys{clock};  // a keyboard of the row's own
    twin.on_start = [&row_keys] {
      process.input.keys = &row_keys;
      return true;
    };
    if (c.by_break) row_keys.push(host::keys::ctrl_c, 1200);
    row_keys.push(host::keys::ctrl_c, c.ctrl_c_at);
    row_keys.push('k', 1500);
    const int status = run([this, &c, &row_keys] {
      for (;;) {
        statement();
        if (!c.by_break && clock.now >= 1200) raise_error(err::disk_full);
        clock.now += 10;
        row_keys.key_available();  // the twin's watcher sees what arrived
      }
    });
    EXPECT_EQ(status, c.by_break ? 130 : 61) << c.what;
    if (c.waits_for_the_key) EXPECT_GE(clock.now, 1500u) << c.what;
    else EXPECT_EQ(clock.now, c.ctrl_c_at) << c.what;
    EXPECT_NE(out.data.find(prompt), std::string::npos) << c.what;
    EXPECT_EQ(out.data.find("*Break*"), c.by_break ? 0u : std::string::npos) << c.what;
  }
}

TEST_F(Process, TerminateRequestEndsWithoutReportOrPrompt) {
  keys.push('k', 1500);
  EXPECT_EQ(run([] {
    statement();
    host::state.watcher.terminate_request = true;
    host::state.watcher.request_waiting = true;
    statement();
    raise_error(err::overflow);  // not reached
  }), 0);
  EXPECT_EQ(out.data, "");
  EXPECT_EQ(events, "start;close;restore;stop;");
  EXPECT_EQ(clock.now, 1000u);
}

// Once the flow is over nothing takes the watcher's requests: a host wait
// met while the end is written (the report or "*Break*" on a full pipe)
// gives up when a break is what ended the run, and waits on for a report.
TEST_F(Process, AWaitInTheEndGivesUpOnABreakAndWaitsOnForAReport) {
  struct Case {
    const char* name;
    std::function<void()> flow;
    bool waits_on;
  };
  const Case cases[] = {
      {"break", [] { end_on_break(); }, false},
      {"report", [] { raise_error(err::disk_full); }, true},
  };
  for (const Case& c : cases) {
    fresh();
    twin.stdout_console = false;
    std::vector<bool> answers;
    process.hooks.direct_output = [&](std::string_view s) {
      out.data.append(s);
      answers.push_back(take_requests());
    };
    run(c.flow);
    ASSERT_FALSE(answers.empty()) << c.name;
    EXPECT_EQ(answers.front(), c.waits_on) << c.name;
  }
}

TEST_F(Process, TerminateRequestAtThePromptEndsTheWait) {
  keys.push('k', 5000);
  twin.on_sleep = [](int) { host::state.watcher.terminate_request = true; };
  // The report ended the run before the request came: its number.
  EXPECT_EQ(run([] { raise_error(err::overflow); }), 6);
  EXPECT_EQ(clock.now, 1000u);
  EXPECT_EQ(events, "start;end-read;close;restore;stop;");
}

// The status is set by what ended the run first, whatever the closing
// reports after it.
TEST_F(Process, ExitStatusOfEveryEnd) {
  struct Case {
    const char* name;
    std::function<void()> flow;
    std::vector<std::uint16_t> close_errors;
    int status;
  };
  auto fail = [](std::uint16_t code) { return [code] { raise_error(code); }; };
  // What the signal handler sets, then the flow's next statement.
  auto signal_end = [](int sig) {
    return [sig] {
      host::state.watcher.terminate_signal = sig;
      host::state.watcher.terminate_request = true;
      host::state.watcher.request_waiting = true;
      statement();
    };
  };
  auto brk = [this] {
    keys.push(host::keys::ctrl_c, 1200);
    for (;;) {
      statement();
      clock.now += 10;
      keys.key_available();
    }
  };
  const Case cases[] = {
      {"farewell", [] { end_program(); }, {}, 0},
      {"farewell, closing fails", [] { end_program(); }, {err::disk_full}, 61},
      {"file not found", fail(err::file_not_found), {}, 53},
      {"disk full", fail(err::disk_full), {}, 61},
      {"overflow", fail(err::overflow), {}, 6},
      {"access error", fail(err::path_file_access_error), {}, 75},
      {"report, closing reports again", fail(err::bad_file_name), {err::disk_full, err::device_io_error}, 64},
      {"break", brk, {}, 130},
      {"break, closing reports", brk, {err::disk_full}, 130},
      {"SIGTERM", signal_end(SIGTERM), {}, 128 + SIGTERM},
      {"SIGHUP, closing reports", signal_end(SIGHUP), {err::disk_full}, 128 + SIGHUP},
      {"SIGQUIT, closing reports twice", signal_end(SIGQUIT), {err::disk_full, err::device_io_error}, 128 + SIGQUIT},
  };
  for (const Case& c : cases) {
    fresh();
    twin.stdout_console = false;
    close_errors = c.close_errors;
    EXPECT_EQ(run(c.flow), c.status) << c.name;
  }
}

// The diagnostic lines reach standard error after the host is given back,
// one line each; standard output keeps only what the run showed.
TEST_F(Process, DiagnosticAfterTheHostIsGivenBack) {
  test::StringSink err;
  for (bool with_lines : {true, false}) {
    fresh();
    err.data.clear();
    twin.stdout_console = false;
    process.stderr_sink = &err;
    process.hooks.diagnose = [this, with_lines] {
      events += "diagnose;";
      return with_lines ? std::vector<std::string>{"splarn: one", "splarn: two"} : std::vector<std::string>{};
    };
    EXPECT_EQ(run([] { raise_error(err::file_not_found); }), 53);
    EXPECT_EQ(events, "start;end-read;close;restore;stop;diagnose;");
    EXPECT_EQ(err.data, with_lines ? "splarn: one\nsplarn: two\n" : "");
    EXPECT_EQ(out.data.find("splarn:"), std::string::npos);
  }
  // A refused operating-system version says why on standard error.
  fresh();
  err.data.clear();
  process.stderr_sink = &err;
  env = {"SPLARN_DOS_VERSION=2.0"};
  EXPECT_EQ(run([] { end_program(); }), 1);
  EXPECT_EQ(err.data, "splarn: the operating-system version 2.00 (SPLARN_DOS_VERSION) is refused: SPLARN needs 2.10 or later\n");
}

TEST_F(Process, FlowThatReturnsEndsLikeEndProgram) {
  EXPECT_EQ(run([] {}), 0);
  EXPECT_EQ(events, "start;close;restore;stop;");
  EXPECT_EQ(out.data, "");
}

TEST_F(Process, No87TextWrittenBeforeTheHostStarts) {
  struct Case {
    const char* entry;
    const char* written;
  };
  const Case cases[] = {
      {"NO87=Coprocessor off", "Coprocessor off\r\n"},
      {"NO87=   spaced  ", "spaced  \r\n"},
      {"NO87=", ""},
      {"NO87=   ", ""},
      {"NO87X=text", ""},
      {"XNO87=text", ""},
      {"no87=text", ""},
      // Bytes that a terminal would take as a control sequence stay bytes
      // in a file; the terminal shows their glyphs (below).
      {"NO87=\x1b]2;PWNED\a", "\x1b]2;PWNED\a\r\n"},
  };
  for (const Case& c : cases) {
    fresh();
    twin.stdout_console = false;
    env = {"PATH=/bin", c.entry, "NO87=second entry"};
    if (std::string_view(c.entry).starts_with("NO87=")) env.pop_back();
    std::size_t written_at_start = std::string::npos;
    twin.on_start = [&] {
      written_at_start = out.data.size();
      return true;
    };
    EXPECT_EQ(run([] { end_program(); }), 0);
    const std::string expected =
        std::string_view(c.entry).starts_with("NO87=") ? c.written : "second entry\r\n";
    EXPECT_EQ(out.data, expected) << c.entry;
    EXPECT_EQ(written_at_start, expected.size()) << c.entry;
  }
}

// On a terminal the value is shown as the console shows every byte, by
// its glyph: nothing from the environment reaches the terminal as a control
// sequence.  The line end is the program's own.
TEST_F(Process, No87TextOnATerminalIsShownByItsGlyphs) {
  const struct {
    const char* entry;
    const char* shown;
  } cases[] = {
      {"NO87=\x1b]2;PWNED\a", "\u2190]2;PWNED\u2022\r\n"},
      {"NO87=a\rb\nc\x9b" "0m\x7f\xff", "a\u266Ab\u25D9c\u00A20m\u2302 \r\n"},
      {"NO87=plain text", "plain text\r\n"},
  };
  for (const auto& c : cases) {
    fresh();
    twin.stdout_console = true;
    env = {c.entry};
    EXPECT_EQ(run([] { end_program(); }), 0);
    EXPECT_EQ(out.data, c.shown) << c.entry;
  }
}

TEST_F(Process, OperatingSystemVersionChecks) {
  struct Case {
    const char* version;
    bool flow_runs;
    const char* written;
  };
  const Case cases[] = {
      {nullptr, true, ""},
      {"SPLARN_DOS_VERSION=3.30", true, ""},
      {"SPLARN_DOS_VERSION=2.10", true, ""},
      {"SPLARN_DOS_VERSION=2.1", true, ""},
      {"SPLARN_DOS_VERSION=2.0", false, "\r\nRequires DOS 2.10 or later\r\n"},
      {"SPLARN_DOS_VERSION=2.09", false, "\r\nRequires DOS 2.10 or later\r\n"},
      {"SPLARN_DOS_VERSION=1.0", false, ""},
      {"SPLARN_DOS_VERSION=0", false, ""},
      {"SPLARN_DOS_VERSION=junk", true, ""},  // not a version: 3.30 stays
  };
  for (const Case& c : cases) {
    fresh();
    if (c.version) env = {c.version};
    bool ran = false;
    EXPECT_EQ(run([&] {
      ran = true;
      end_program();
    }), c.flow_runs ? 0 : 1) << (c.version ? c.version : "default");
    EXPECT_EQ(ran, c.flow_runs) << (c.version ? c.version : "default");
    EXPECT_EQ(out.data, c.written) << (c.version ? c.version : "default");
    if (!c.flow_runs) {
      // Nothing was set up, so nothing is given back and no key is awaited.
      EXPECT_EQ(events, "");
      EXPECT_EQ(slept_ms, 0);
    }
  }
}

TEST_F(Process, No87TextComesBeforeTheVersionReport) {
  env = {"NO87=soft", "SPLARN_DOS_VERSION=2.0"};
  EXPECT_EQ(run([] { end_program(); }), 1);
  EXPECT_EQ(out.data, "soft\r\n\r\nRequires DOS 2.10 or later\r\n");
}

TEST_F(Process, FailureToStartOnThisHostExitsNonZero) {
  start_ok = false;
  bool ran = false;
  EXPECT_EQ(run([&] { ran = true; }), 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(events, "start;stop;");
  EXPECT_EQ(out.data, "");
}

TEST(DosVersion, Parsing) {
  struct Case {
    const char* text;
    bool ok;
    unsigned major, minor;
  };
  const Case cases[] = {
      {"3.30", true, 3, 30}, {"3.3", true, 3, 30}, {"2.1", true, 2, 10}, {"2.10", true, 2, 10},
      {"2.0", true, 2, 0},   {"2", true, 2, 0},    {"1.0", true, 1, 0},  {"5.00", true, 5, 0},
      {"", false, 0, 0},     {".5", false, 0, 0},  {"3.300", false, 0, 0}, {"3,30", false, 0, 0},
      {"3.x", false, 0, 0},
  };
  for (const Case& c : cases) {
    unsigned major = 99, minor = 99;
    EXPECT_EQ(parse_dos_version(c.text, major, minor), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(major, c.major) << c.text;
      EXPECT_EQ(minor, c.minor) << c.text;
    }
  }
}

}  // namespace
}  // namespace splarn
