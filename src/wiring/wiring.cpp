// The program on the real host: every floor's services and hooks wired
// once, and the process started around a flow (wiring.hpp).
//
// run_on_host maps the drives from the environment, keeps the command line
// as the raw command tail and hands the flow to start_program, with the
// hooks that the end of the process needs from the floors above the
// run-time services, and with the run's host services (TerminalHost, the
// process's services below it).  The host itself (terminal, display,
// keyboard reader, signals) is set up by their start (start_host) once
// start_program has made its start-up checks and knows whether standard
// input and output are redirected, and given back by their stop
// (stop_host) at every end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "files/channel.hpp"
#include "files/read.hpp"
#include "files/diagnosis.hpp"
#include "files/write.hpp"
#include "host/charset.hpp"
#include "host/drives.hpp"
#include "host/host_services.hpp"
#include "host/io.hpp"
#include "host/line_ends.hpp"
#include "host/printer.hpp"
#include "host/redraw.hpp"
#include "host/screen.hpp"
#include "host/shown_text.hpp"
#include "host/signals.hpp"
#include "host/terminal.hpp"
#include "host/terminal_display.hpp"
#include "host/terminal_keyboard.hpp"
#include "host/tick_source.hpp"
#include "host/write_behind.hpp"
#include "runtime/break.hpp"
#include "runtime/command_tail.hpp"
#include "runtime/process.hpp"
#include "wiring/wiring.hpp"

namespace {

using namespace splarn;

// Everything the run holds on the host, alive until the process exits.
struct HostHeld {
  std::optional<host::Terminal> terminal;
  std::optional<host::TerminalDisplay> terminal_display;
  host::MemoryDisplay memory_display;  // standard output is not a terminal
  std::optional<host::TerminalKeyboard> keys;
  std::optional<host::MonotonicTicks> ticks;
  host::BufferedFdSink standard_output{1};
  host::FdSource standard_input{0};
  host::PrinterEchoSink printer;
  bool signals_installed = false;
};

HostHeld held;

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

bool start_host() {
  HostHeld& s = held;
  // The disk channels' blocks are gathered into large host writes.
  host::enable_write_behind(true);
  s.terminal.emplace();
  host::Terminal& term = *s.terminal;
  const host::TerminalCaps caps =
      host::terminal_caps(env_or_empty("TERM"), env_or_empty("COLORTERM"), env_or_empty("NO_COLOR"));
  if (term.has_display() && !caps.cursor_addressing) {
    // Refused before the terminal is changed in any way.
    std::fprintf(stderr, "splarn: SPLARN needs a terminal that can move the cursor; this one (TERM=%s) cannot.\n",
                 host::shown_text(env_or_empty("TERM")).c_str());
    return false;
  }
  // Every descriptor the run holds until its end is taken now, before the
  // terminal is touched: a run that could not get one would not be able to
  // stop its keyboard reader at the end.  Without them the program does not
  // start, and the terminal stays as it was.
  s.keys.emplace(term.key_fd());
  // The terminal speaks the locale's character set: its glyphs and the
  // bytes of typed keys are in it.
  const std::string codeset = host::locale_codeset();
  s.keys->use_charset(host::key_charset(codeset));
  if (term.lacks_descriptor() || !s.keys->has_wake_pipe()) {
    host::say_too_few_descriptors();
    return false;
  }
  term.start(caps);
  // From raw mode on, SIGTERM, SIGHUP and SIGINT must find their handlers:
  // the size wait below gives up on them with the terminal put back.
  host::install_signals();
  s.signals_installed = true;
  // The keyboard thread is the one reader of the key terminal, from here
  // on: the size wait takes Ctrl+C from it.
  if (const int error = s.keys->start(); error != 0)
    refuse_start_without_memory(std::string(" for the keyboard reader (") + std::strerror(error) + ")");
  if (!term.ensure_size(*s.keys)) return false;  // the terminal said why

  host::Display* display = &s.memory_display;
  if (term.has_display()) {
    const host::GlyphTable glyphs = host::glyph_table(codeset, caps.acs);
    s.terminal_display.emplace(term.output(), caps, host::monotonic_ms, host::display_size, &glyphs);
    display = &*s.terminal_display;
  }
  s.ticks.emplace();

  // The console draws the whole screen again from whatever wait the flow
  // is in after a resize or a resume (process.hooks.redraw_screen).
  init_console(display, &s.standard_output, process.stdout_redirected, &s.printer);
  init_line_entry(process.stdin_redirected ? &s.standard_input : nullptr);
  process.input = InputServices{&*s.keys, &*s.ticks};
  return true;
}

void stop_host() {
  HostHeld& s = held;
  if (s.keys) s.keys->stop();
  if (s.signals_installed) {
    host::remove_signals();
    s.signals_installed = false;
  }
  if (s.terminal) s.terminal->restore();
}

// The host services of the run on the real host: the start and stop above,
// and the bare host's console test, waits and exit.
class TerminalHost final : public host::HostServices {
 public:
  bool start() override { return start_host(); }
  void stop() override { stop_host(); }
  bool is_console(int fd) override { return host::bare_host().is_console(fd); }
  host::WaitEnd wait(const host::WaitFor& w) override { return host::bare_host().wait(w); }
  void sleep_ms(int ms) override { host::bare_host().sleep_ms(ms); }
  [[noreturn]] void exit(int status) override {
    host::bare_host().exit(status);
    __builtin_unreachable();
  }
};

TerminalHost terminal_host;

// A command line that asks for an option the program does not have.
constexpr int exit_unknown_option = 2;

constexpr const char* usage_text =
    "Usage: splarn [/CFG] [/R]\n"
    "       splarn --help | -h\n"
    "       splarn --version\n"
    "\n"
    "Cuts a text document into two part files, each beginning with a four-line\n"
    "header, or rebuilds a document from its two part files, in an 80 by 25\n"
    "terminal screen.\n"
    "\n"
    "Modes (the words after the name; letter case does not matter):\n"
    "  splarn           cut: the document and the two part files are typed\n"
    "  splarn /CFG      cut with the three names read from Splarn.cfg\n"
    "  splarn /R        rebuild: the two part files and the document are typed\n"
    "  splarn /CFG /R   rebuild with the three names read from rebuild.cfg\n"
    "\n"
    "--help, -h and --version each stand alone.  The program has no other\n"
    "option beginning with - (not -r, --rebuild, -V, ...): such a command line\n"
    "is refused with status 2, and /R and /CFG are its switches instead.\n"
    "\n"
    "Splarn.cfg and rebuild.cfg are read from the current directory of the\n"
    "current drive: c:\\splarn, which is ~/splarn unless the drives are mapped\n"
    "otherwise.  Names are DOS names (C:\\SPLARN\\DOC.TXT, or relative ones).\n"
    "\n"
    "Drives:\n"
    "  SPLARN_DRIVE_A ... SPLARN_DRIVE_Z  the host directory that is the root of\n"
    "                                    that drive (C: $HOME when unset)\n"
    "  SPLARN_CURRENT_DRIVE              the current drive's letter (default C)\n"
    "\n"
    "Keys:\n"
    "  Ctrl+C  break the run              Ctrl+S  hold it until another key\n"
    "  Ctrl+P  printer echo on or off     Ctrl+Z  suspend (fg resumes)\n"
    "  While a name is typed: Left, Right, Home, End, Ins, Del, Backspace,\n"
    "  Esc (erase), Tab and Enter.\n"
    "\n"
    "Text files:\n"
    "  SPLARN_LINE_ENDS=LF  Linux text: lines end at a line feed and are written\n"
    "                       back with the line ends they had (default CRLF)\n"
    "\n"
    "NO_COLOR set: drawn without colours.  More in the manual page: man splarn\n";

constexpr const char* version_text = "splarn 1.0\n";

// --help, -h and --version, each only as the sole argument: the text on
// standard output and the process ends, before anything touches the
// terminal or the drives.  Any other command line whose first argument
// begins with "-" asks for a Linux option the program does not have: one
// line on standard error naming it, status 2, and nothing else touched.
// Every other command line goes on to the program as its command tail.
void answer_host_option(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '-') return;
  const std::string_view arg = argv[1];
  const bool own = arg == "--help" || arg == "-h" || arg == "--version";
  if (!own || argc > 2) {
    const std::string named = host::shell_word(arg);
    std::fprintf(stderr,
                 own ? "splarn: %s takes no other arguments; the program's own switches are /R (rebuild) and /CFG "
                       "(names from Splarn.cfg or rebuild.cfg): see splarn --help\n"
                     : "splarn: unknown option %s; the program's own switches are /R (rebuild) and /CFG "
                       "(names from Splarn.cfg or rebuild.cfg): see splarn --help\n",
                 named.c_str());
    std::exit(exit_unknown_option);
  }
  const char* text = arg == "--version" ? version_text : usage_text;
  std::fputs(text, stdout);
  // A text that could not be written is no success (a full disk, a closed
  // standard output).
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "splarn: could not write the %s text to standard output\n",
                 text == usage_text ? "usage" : "version");
    std::exit(1);
  }
  std::exit(0);
}

}  // namespace

namespace splarn {

[[noreturn]] void run_on_host(int argc, char** argv, void (*flow)()) {
  // Nothing allocated before this line (no static object allocates).
  end_start_on_failed_allocation();
  answer_host_option(argc, argv);
  // From here to the exit, a write that the host refuses (standard error on
  // a closed pipe, a file over the size limit) fails and the run goes on.
  host::ignore_write_signals();
  // Before anything takes a descriptor: a closed standard descriptor would
  // be handed to the first pipe or file opened and be read or written as if
  // it were the console.
  host::open_closed_standard_descriptors();
  host::init_drives_from_environment();
  // The line ends of the text files, like the drives, for the whole run: a
  // value the program does not know stops it before anything is changed.
  if (!host::init_line_ends_from_environment()) {
    std::fprintf(stderr, "%s\n", host::refused_line_ends(std::getenv("SPLARN_LINE_ENDS")).c_str());
    std::exit(1);
  }
  set_raw_command_tail(argc, argv);

  ProcessHooks& h = process.hooks;
  h.close_all_channels = [] { close_channels({}); };
  h.restore_console = [] { restore_console(); };
  h.direct_output = [](std::string_view bytes) { direct_output(bytes); };
  h.toggle_printer_echo = [] {
    // Echo into a file that a channel reads or writes would change it under
    // the job (a count that never ends), and into one the job has closed it
    // would change the job's result: refused with the bell.
    if (!console.printer_echo && printer_file_of_job(1)) {
      bell();
      return;
    }
    set_printer_echo(!console.printer_echo);
  };
  h.printer_file_of_job = [] { return printer_file_of_job(1); };
  h.settle_writes = settle_writes;
  h.end_read_step = end_input;
  h.diagnose = [] { return diagnostic_lines(); };
  process.services = &terminal_host;

  start_program(flow);
}

}  // namespace splarn
