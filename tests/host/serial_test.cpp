// Serial ports: speeds, and a pseudo-terminal's missing modem lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host/serial.hpp"

namespace splarn::host {
namespace {

TEST(SerialSpeed, NearestHostSpeed) {
  const struct { std::uint32_t asked; speed_t got; } cases[] = {
      {300, B300}, {9600, B9600}, {0, B50}, {1000, B1200}, {65535, B57600}, {110, B110},
  };
  for (const auto& c : cases) EXPECT_EQ(serial_speed_constant(c.asked), unsigned(c.got)) << c.asked;
}

// What the options make of a line, bit by bit: a pseudo-terminal keeps only
// some of these (it forces eight data bits without parity), so the whole
// of it is checked on the settings themselves.
TEST(SerialLine, SettingsFromTheOptions) {
  struct Case {
    std::uint32_t speed;
    char parity;
    int data_bits, stop_half_bits;
    bool parity_check;
    speed_t baud;
    tcflag_t size, parity_bits;
    bool two_stop_bits;
  };
  const Case cases[] = {
      {300, 'E', 7, 2, false, B300, CS7, PARENB, false},  // the defaults
      {9600, 'N', 8, 2, false, B9600, CS8, 0, false},
      {1200, 'O', 7, 4, true, B1200, CS7, PARENB | PARODD, true},
      {110, 'M', 5, 3, false, B110, CS5, PARENB | PARODD | CMSPAR, true},  // 1.5 stop bits: 2
      {2400, 'S', 6, 2, false, B2400, CS6, PARENB | CMSPAR, false},
      {19200, 'E', 8, 4, false, B19200, CS8, PARENB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + "," + c.parity + "," + std::to_string(c.data_bits));
    SerialSettings s;
    s.speed = c.speed;
    s.parity = c.parity;
    s.data_bits = c.data_bits;
    s.stop_half_bits = c.stop_half_bits;
    s.parity_check = c.parity_check;
    // Start from a line set the other way in every respect.
    termios t{};
    t.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
    t.c_iflag = INPCK | ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG;
    serial_line_settings(t, s);
    EXPECT_EQ(cfgetospeed(&t), c.baud);
    EXPECT_EQ(cfgetispeed(&t), c.baud);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity_bits);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity_check);
    // Raw bytes both ways, no hardware flow control, the lines not the
    // driver's business, reads of one byte at a time.
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST(SerialPort, PseudoTerminalLinesCountAsUp) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  SerialSettings s;
  s.cts_ms = s.dsr_ms = s.cd_ms = 1;
  DosError e;
  int fd = serial_open(::ptsname(master), s, e);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(serial_modem_lines(fd).known);
  EXPECT_EQ(serial_lines(fd, s, 1, 5), SerialLines::up);
  ::close(fd);
  ::close(master);
  EXPECT_EQ(serial_open("/nonexistent/tty", s, e), -1);
  int null_fd = serial_open("/dev/null", s, e);  // not a terminal
  EXPECT_EQ(null_fd, -1);
}

}  // namespace
}  // namespace splarn::host
