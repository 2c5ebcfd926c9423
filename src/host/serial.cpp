// Serial ports programmed with termios.
#include "host/serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>


namespace splarn::host {

namespace {

struct SpeedEntry {
  std::uint32_t speed;
  speed_t constant;
};

// Speeds rise from entry to entry, and serial_speed_constant relies on that order to settle ties.
constexpr SpeedEntry speeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600},
};

}  // namespace

std::string serial_device_path(int port) {
  std::string var = "SPLARN_COM" + std::to_string(port);
  // A variable that is set but empty counts as unset, so the default device is used.
  if (const char* v = std::getenv(var.c_str()); v && *v) return v;
  return "/dev/ttyS" + std::to_string(port - 1);
}

unsigned serial_speed_constant(std::uint32_t speed) {
  const SpeedEntry* best = &speeds[0];
  for (const SpeedEntry& e : speeds) {
    // The smaller value is taken from the larger because the type is unsigned: a negative
    // difference would wrap to a huge distance.
    std::uint32_t d = e.speed > speed ? e.speed - speed : speed - e.speed;
    std::uint32_t bd = best->speed > speed ? best->speed - speed : speed - best->speed;
    // Only a strictly nearer entry replaces the best, so a tie keeps the slower speed: 450 lies
    // 150 from both 300 and 600 and gives B300. Speeds above the table end at its last entry:
    // 115200 gives B57600.
    if (d < bd) best = &e;
  }
  return unsigned(best->constant);
}

void serial_line_settings(termios& t, const SerialSettings& s) {
  ::cfmakeraw(&t);
  speed_t sp = speed_t(serial_speed_constant(s.speed));
  ::cfsetispeed(&t, sp);
  ::cfsetospeed(&t, sp);
  // The cases below only set bits, so whatever the port was left with must go first; a leftover
  // PARODD would turn even parity into odd.
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (s.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (s.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is constant: 1 with PARODD (mark), 0 without it (space).
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // 1.5 stop bits become 2.
  if (s.stop_half_bits > 2) t.c_cflag |= CSTOPB;
  // The handshake lines are watched by this layer, not by the driver.
  t.c_cflag |= CREAD | CLOCAL;
  // Parity is checked on input only with PE, whatever the port was left with
  // (raw mode does not clear it).
  if (s.parity_check) t.c_iflag |= INPCK;
  else t.c_iflag &= ~tcflag_t(INPCK);
  // A blocking read returns as soon as one byte is there, with no timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

int serial_open(const std::string& device, const SerialSettings& s, DosError& err) {
  int fd;
  // Non-blocking so that a port without carrier does not hold the open.
  do fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    err = dos_error_from_errno(errno);
    return -1;
  }
  termios t;
  if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    err = DosError::io_error;
    return -1;
  }
  serial_line_settings(t, s);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    ::close(fd);
    err = DosError::io_error;
    return -1;
  }
  // Non-blocking mode was needed only for the open; the port is used in blocking mode from here
  // on.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int rts = TIOCM_RTS;
  int dtr = TIOCM_DTR;
  // A pseudo-terminal has no modem lines; these fail there harmlessly.
  ::ioctl(fd, TIOCMBIS, &dtr);
  ::ioctl(fd, s.suppress_rts ? TIOCMBIC : TIOCMBIS, &rts);
  err = DosError::none;
  return fd;
}

ModemLines serial_modem_lines(int fd) {
  ModemLines m;
  int bits = 0;
  if (::ioctl(fd, TIOCMGET, &bits) != 0) return m;
  m.known = true;
  m.cts = bits & TIOCM_CTS;
  m.dsr = bits & TIOCM_DSR;
  m.cd = bits & TIOCM_CAR;
  return m;
}

SerialLines serial_lines(int fd, const SerialSettings& s, std::uint32_t limit_ms, std::uint64_t waited_ms) {
  ModemLines m = serial_modem_lines(fd);
  if (!m.known) return SerialLines::up;
  bool late = false, pending = false;
  // A line with a time of 0 is skipped even when limit_ms is set. With limit_ms 0 and cts_ms 1000,
  // a CTS still down is pending at 990 ms and late at 1000.
  auto check = [&](bool up, std::uint32_t ms) {
    if (ms == 0 || up) return;
    std::uint32_t limit = limit_ms ? limit_ms : ms;
    if (waited_ms >= limit) late = true;
    else pending = true;
  };
  check(m.cts, s.cts_ms);
  check(m.dsr, s.dsr_ms);
  check(m.cd, s.cd_ms);
  // One late line outweighs others still within their time.
  if (late) return SerialLines::late;
  return pending ? SerialLines::pending : SerialLines::up;
}

int serial_waiting(int fd) {
  int n = 0;
  // A failed query looks the same as an empty queue.
  if (::ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

int serial_read_byte(int fd, int wait_ms, int& err) {
  pollfd p{fd, POLLIN, 0};
  // A hang-up or line error also ends the poll with a positive result, so the read below tells
  // data, end and failure apart.
  const int r = ::poll(&p, 1, wait_ms);
  if (r < 0) {
    if (errno == EINTR) return serial_no_byte;
    err = errno;
    return serial_failed;
  }
  if (r == 0) return serial_no_byte;
  std::uint8_t b;
  const ssize_t n = ::read(fd, &b, 1);
  // The byte is unsigned, so FFh returns as 255 and cannot be mistaken for one of the negative
  // result codes.
  if (n == 1) return b;
  if (n == 0) return serial_line_ended;
  if (errno == EINTR || errno == EAGAIN) return serial_no_byte;
  err = errno;
  return serial_failed;
}

}  // namespace splarn::host
