// The named devices: names, modes, serial options, the serial port on a
// pseudo-terminal, printers, the screen and console devices, the keyboard.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "console/console.hpp"
#include "files/devices.hpp"
#include "files/transfer.hpp"
#include "files/serial_options.hpp"
#include "files/temp_drive.hpp"
#include "files/write.hpp"
#include "runtime/process.hpp"
#include "support/twins.hpp"

namespace splarn {
namespace {

using test::error_of;
using test::TempDrive;

TEST(DeviceNames, FifthByteColonAndKnownName) {
  const struct { const char* name; std::optional<DeviceKind> kind; } cases[] = {
      {"KYBD:", DeviceKind::kybd}, {"scrn:", DeviceKind::scrn}, {"Cons:anything", DeviceKind::cons},
      {"com1:9600", DeviceKind::com1}, {"COM2:", DeviceKind::com2}, {"lpt3:", DeviceKind::lpt3},
      {"PIPE:", DeviceKind::pipe}, {"KYBD", std::nullopt}, {"KYBDX:", std::nullopt},
      {"C:KYBD:", std::nullopt}, {"COM3:", std::nullopt}, {" SCRN:", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(device_name_kind(c.name), c.kind) << c.name;
}

TEST(DeviceOpen, ModesAndPipe) {
  TempDrive d;
  const struct { const char* name; OpenMode mode; std::uint16_t error; } cases[] = {
      {"KYBD:", OpenMode::output, err::bad_file_mode}, {"SCRN:", OpenMode::input, err::bad_file_mode},
      {"CONS:", OpenMode::input, err::bad_file_mode},  {"LPT1:", OpenMode::input, err::bad_file_mode},
      {"PIPE:", OpenMode::input, err::device_unavailable}, {"PIPE:", OpenMode::output, err::device_unavailable},
      // Not a named device: a disk name with a colon in it.
      {"COM3:", OpenMode::output, err::bad_file_name},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { open_channel(c.name, 2, c.mode); }), c.error) << c.name;
  EXPECT_TRUE(files.channel_table.empty());
  // The number checks still come first for a device name.
  EXPECT_EQ(error_of([] { open_channel("PIPE:", 0, OpenMode::input); }), err::bad_file_name_or_number);
  open_channel("SCRN:", 2, OpenMode::output);
  EXPECT_EQ(find_channel(2)->width, 80);
  EXPECT_EQ(find_channel(2)->full_name, "SCRN:");
  EXPECT_EQ(error_of([] { device_at_end(*find_channel(2)); }), err::illegal_function_call);
  open_channel("cons:", 3, OpenMode::output);
  EXPECT_EQ(error_of([] { device_at_end(*find_channel(3)); }), err::bad_file_mode);
  open_channel("KYBD:", 4, OpenMode::input);
  EXPECT_EQ(error_of([] { device_at_end(*find_channel(4)); }), err::illegal_function_call);
}

TEST(SerialOptions, DefaultsAndValues) {
  host::SerialSettings s = parse_serial_options("");
  EXPECT_EQ(s.speed, 300u);
  EXPECT_EQ(s.parity, 'E');
  EXPECT_EQ(s.data_bits, 7);
  EXPECT_EQ(s.stop_half_bits, 2);
  EXPECT_EQ(s.cts_ms, 1000u);
  EXPECT_EQ(s.dsr_ms, 1000u);
  EXPECT_EQ(s.cd_ms, 0u);
  EXPECT_EQ(s.open_ms, 10000u);
  EXPECT_FALSE(s.ascii);

  s = parse_serial_options(" 9600 , n ,\t8 , 1.5 ,rs, lf,pe,asc");
  EXPECT_EQ(s.speed, 9600u);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_EQ(s.stop_half_bits, 3);
  EXPECT_TRUE(s.suppress_rts);
  EXPECT_EQ(s.cts_ms, 0u);  // RS without CS
  EXPECT_TRUE(s.line_feed && s.parity_check && s.ascii);

  // Stop bits at 110 and below: 1.5 with 5 data bits, else 2.
  EXPECT_EQ(parse_serial_options("110,N,5").stop_half_bits, 3);
  EXPECT_EQ(parse_serial_options("110").stop_half_bits, 4);
  EXPECT_EQ(parse_serial_options("1200,,8").parity, 'E');
  EXPECT_EQ(parse_serial_options("RS,CS500").cts_ms, 500u);
  EXPECT_EQ(parse_serial_options("DS2000,CD100").open_ms, 20000u);
  EXPECT_EQ(parse_serial_options("CD7000").open_ms, 65535u);
  EXPECT_EQ(parse_serial_options("CD0,DS0").open_ms, 0u);
  EXPECT_EQ(parse_serial_options("OP").open_ms, 10000u);
  EXPECT_EQ(parse_serial_options("OP250,DS5000").open_ms, 250u);
  EXPECT_EQ(parse_serial_options("9600,RB2048,TB128").receive_buffer, 2048u);
}

TEST(SerialOptions, BadFileName) {
  for (const char* o : {"9600,X", "9600,N,9", "9600,N,4", "9600,N,8,3", "70000", "CS70000",
                        "BIN,ASC", "BIN,BIN", "FOO", "9600,N,8,1,XY", "96a0", "9600,NO"}) {
    EXPECT_EQ(error_of([&] { parse_serial_options(o); }), err::bad_file_name) << o;
  }
  // A NUL byte is no parity letter (a parameter file's field may hold one).
  EXPECT_EQ(error_of([] { parse_serial_options(std::string("1200,\0,8", 8)); }), err::bad_file_name);
}

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::ptsname(master);
    // Keep the slave open so the master reads no hang-up between opens.
    hold = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    ::close(hold);
    ::close(master);
  }
  std::string read_some(std::size_t want) {
    std::string got;
    char buf[64];
    pollfd p{master, POLLIN, 0};
    while (got.size() < want && ::poll(&p, 1, 500) > 0) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, std::size_t(n));
    }
    return got;
  }
  termios settings() {
    termios t{};
    ::tcgetattr(hold, &t);
    return t;
  }
  int master = -1, hold = -1;
  std::string slave;
};

TEST(SerialPort, ProgrammedAsGivenAndBytesArrive) {
  TempDrive d;
  PseudoTerminal pty;
  ::setenv("SPLARN_COM1", pty.slave.c_str(), 1);
  open_channel("COM1:9600,N,8,1", 2, OpenMode::output);
  termios t = pty.settings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  write_line(2, "hi");
  EXPECT_EQ(pty.read_some(3), "hi\r");
  // One open per port.
  EXPECT_EQ(error_of([] { open_channel("COM1:", 3, OpenMode::input); }), err::file_already_open);
  close_channels({2});

  open_channel("com1:1200,o,7,2,lf", 2, OpenMode::output);
  t = pty.settings();
  EXPECT_EQ(cfgetospeed(&t), B1200);
  // A pseudo-terminal forces 8 data bits without parity enable; the odd
  // parity sense and the stop bits stay as programmed.
  EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), tcflag_t(PARODD | CSTOPB));
  write_line(2, "x");
  EXPECT_EQ(pty.read_some(3), "x\r\n");
  close_channels();
  ::unsetenv("SPLARN_COM1");
}

// The files floor started afresh (what every test's drive does) frees a
// port whose channel was left open, and forgets the selection and the
// plain-way switch of the run before.
TEST(SerialPort, AFreshFilesFloorHoldsNoPortOfTheRunBefore) {
  TempDrive d;
  PseudoTerminal pty;
  ::setenv("SPLARN_COM1", pty.slave.c_str(), 1);
  open_channel("COM1:9600,N,8,1,LF", 2, OpenMode::output);
  select_output(2);
  use_line_runs(false);
  reset_files();
  EXPECT_TRUE(files.channel_table.empty());
  EXPECT_EQ(files.current_channel, nullptr);
  EXPECT_TRUE(files.line_runs);
  // Opened again, with its own options: no line feed after the CR now.
  EXPECT_EQ(error_of([] { open_channel("COM1:9600,N,8,1", 3, OpenMode::output); }), 0);
  write_line(3, "hi");
  write_line(3, "x");
  EXPECT_EQ(pty.read_some(5), "hi\rx\r");
  close_channels();
  ::unsetenv("SPLARN_COM1");
}

TEST(SerialPort, InputAndItsEndTest) {
  TempDrive d;
  PseudoTerminal pty;
  ::setenv("SPLARN_COM2", pty.slave.c_str(), 1);
  open_channel("COM2:9600,N,8", 2, OpenMode::input);
  Channel& ch = *find_channel(2);
  EXPECT_EQ(device_at_end(ch), -1);
  ASSERT_EQ(::write(pty.master, "ok", 2), 2);
  // The bytes cross the pseudo-terminal in their own time.
  for (int tries = 0; tries < 500 && device_at_end(ch) != 0; ++tries) ::usleep(2000);
  EXPECT_EQ(device_at_end(ch), 0);
  EXPECT_EQ(device_read_byte(ch), 'o');
  EXPECT_EQ(device_read_byte(ch), 'k');
  EXPECT_EQ(device_at_end(ch), -1);
  close_channels();
  ::setenv("SPLARN_COM2", "/nonexistent/port", 1);
  EXPECT_EQ(error_of([] { open_channel("COM2:", 2, OpenMode::input); }), err::device_unavailable);
  EXPECT_EQ(error_of([] { open_channel("COM2:9600,Q", 2, OpenMode::input); }), err::bad_file_name);
  ::unsetenv("SPLARN_COM2");
}

// A device that fails in the middle of a transfer: the error its host error
// names, with the channel released first (its number is free afterwards).
TEST(DeviceFailure, PrinterOutOfPaperAndSerialLineGone) {
  TempDrive d;
  // /dev/full answers every write as a printer out of paper does.
  ::setenv("SPLARN_LPT3", "/dev/full", 1);
  open_channel("LPT3:", 2, OpenMode::output);
  EXPECT_EQ(error_of([] { write_line(2, "paper"); }), err::out_of_paper);
  EXPECT_EQ(find_channel(2), nullptr);
  EXPECT_EQ(files.current_channel, nullptr);
  EXPECT_EQ(error_of([] { write_line(2, "x"); }), err::bad_file_name_or_number);
  ::unsetenv("SPLARN_LPT3");
  // The same printer by its operating-system name, and a host character
  // device reached through an ordinary name.
  ::setenv("SPLARN_LPT1", "/dev/full", 1);
  std::filesystem::create_symlink("/dev/full", d.path("full"));
  for (const char* name : {"PRN", "full"}) {
    SCOPED_TRACE(name);
    open_channel(name, 2, OpenMode::output);
    EXPECT_EQ(error_of([] { write_line(2, "paper"); }), err::out_of_paper);
    EXPECT_EQ(find_channel(2), nullptr);
  }
  ::unsetenv("SPLARN_LPT1");

  // A serial line whose other end has gone: the write fails with an I/O
  // error, and the port can be opened again afterwards.
  auto pty = std::make_unique<PseudoTerminal>();
  ::setenv("SPLARN_COM1", pty->slave.c_str(), 1);
  open_channel("COM1:9600,N,8", 3, OpenMode::output);
  pty.reset();  // the far end and the test's own hold on the line
  EXPECT_EQ(error_of([] { write_line(3, "lost"); }), err::device_io_error);
  EXPECT_EQ(find_channel(3), nullptr);
  PseudoTerminal again;
  ::setenv("SPLARN_COM1", again.slave.c_str(), 1);
  EXPECT_EQ(error_of([] { open_channel("COM1:", 3, OpenMode::output); }), 0);
  close_channels();
  ::unsetenv("SPLARN_COM1");
}

TEST(Printer, AppendsToItsHostFile) {
  TempDrive d;
  d.write("printer.out", "before\n");
  ::setenv("SPLARN_LPT2", d.path("printer.out").c_str(), 1);
  open_channel("LPT2: bin ", 2, OpenMode::output);
  write_line(2, "line");
  close_channels();
  EXPECT_EQ(d.read("printer.out"), "before\nline\r\n");
  EXPECT_EQ(error_of([] { open_channel("LPT2:X", 2, OpenMode::output); }), err::bad_file_name);
  ::unsetenv("SPLARN_LPT2");
  EXPECT_EQ(error_of([] { open_channel("LPT2:", 2, OpenMode::output); }), err::device_unavailable);
  // The operating system's name of the printer goes to the same place.
  ::setenv("SPLARN_LPT1", d.path("lpt1.out").c_str(), 1);
  open_channel("prn", 3, OpenMode::output);
  write_line(3, "p");
  close_channels();
  EXPECT_EQ(d.read("lpt1.out"), "p\r\n");
  ::unsetenv("SPLARN_LPT1");
}

// The screen and console devices, with standard output redirected so what
// they print can be seen.
TEST(ConsoleDevices, ScreenConsoleAndConAsPartFiles) {
  TempDrive d;
  host::MemoryDisplay display;
  test::StringSink out;
  init_console(&display, &out, true);
  open_channel("SCRN:", 2, OpenMode::output);
  open_channel("CONS:", 3, OpenMode::output);
  open_channel("con", 4, OpenMode::output);
  write_line(2, "screen");
  EXPECT_EQ(files.current_channel, nullptr);
  write_line(3, "a\xff" "b");
  write_line(4, "con\x1a!");
  close_channels();
  EXPECT_EQ(out.data, "screen\r\nab\r\ncon!\r\n");
}

TEST(Keyboard, ReadsKeysAsBytes) {
  TempDrive d;
  test::reset_watcher();
  test::VirtualClock clock;
  test::ScriptedKeys keys(clock);
  keys.push_text("a");
  keys.push(host::make_key(0x3B, 0), 5);  // F1: no character
  keys.push_text("z", 10);
  keys.push_text("y", 15);
  host::KeySource* saved = process.input.keys;
  process.input.keys = &keys;
  open_channel("kybd:", 2, OpenMode::input);
  open_channel("kybd:", 3, OpenMode::input);
  Channel& ch = *find_channel(2);
  Channel& other = *find_channel(3);
  EXPECT_EQ(device_read_byte(ch), 'a');
  EXPECT_EQ(device_read_byte(ch), 0);
  // The scan code is the reading channel's: another channel reads the next
  // key, and the first still has its scan code to give.
  EXPECT_EQ(device_read_byte(other), 'z');
  EXPECT_EQ(device_read_byte(ch), 0x3B);
  EXPECT_EQ(device_read_byte(ch), 'y');
  EXPECT_EQ(device_read_byte(ch), -1);
  close_channels();
  process.input.keys = saved;
}

TEST(Keyboard, TheScreenIsDrawnBeforeAKeyIsWaitedFor) {
  TempDrive d;
  test::reset_watcher();
  host::MemoryDisplay display;
  init_console(&display, nullptr, false);
  test::VirtualClock clock;
  test::ScriptedKeys keys(clock);
  keys.push_text("a");
  keys.push_text("q", clock.now + 50);
  host::KeySource* saved = process.input.keys;
  process.input.keys = &keys;
  open_channel("kybd:", 2, OpenMode::input);
  Channel& ch = *find_channel(2);
  const long before = display.full_presents;
  EXPECT_EQ(device_read_byte(ch), 'a');  // waiting already: no wait, no drawing
  EXPECT_EQ(display.full_presents, before);
  print_text("Counting lines in KYBD:");
  EXPECT_EQ(device_read_byte(ch), 'q');
  EXPECT_GT(display.full_presents, before);
  process.input.keys = saved;
}

}  // namespace
}  // namespace splarn
