// Serial ports: speeds, and a pseudo-terminal's missing modem lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "host/serial.hpp"

namespace splarn::host {
namespace {

TEST(SerialSpeed, NearestHostSpeed) {
  const struct { std::uint32_t asked; speed_t got; } cases[] = {
      {300, B300}, {9600, B9600}, {0, B50}, {1000, B1200}, {65535, B57600}, {110, B110},
  };
  for (const auto& c : cases) EXPECT_EQ(serial_speed_constant(c.asked), unsigned(c.got)) << c.asked;
  EXPECT_EQ(serial_speed_of(unsigned(B2400)), 2400u);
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
  EXPECT_TRUE(serial_wait_lines(fd, s, 1));
  ::close(fd);
  ::close(master);
  EXPECT_EQ(serial_open("/nonexistent/tty", s, e), -1);
  int null_fd = serial_open("/dev/null", s, e);  // not a terminal
  EXPECT_EQ(null_fd, -1);
}

}  // namespace
}  // namespace splarn::host
