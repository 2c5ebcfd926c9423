// Serial ports on the host: COM1..COM4 are the devices named by
// SPLARN_COM1..SPLARN_COM4 (default /dev/ttyS0../dev/ttyS3), programmed with
// termios.  The option syntax that fills SerialSettings is the channel
// code's; this layer opens, programs, waits for the handshake lines and
// moves bytes.
//
// A device that reports no modem lines (a pseudo-terminal) has its lines
// counted as up.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "host/dos_file.hpp"

namespace splarn::host {

struct SerialSettings {
  std::uint32_t speed = 300;
  char parity = 'E';          // N O E M S
  int data_bits = 7;          // 5..8
  int stop_half_bits = 2;     // 2 = 1 stop bit, 3 = 1.5, 4 = 2
  bool suppress_rts = false;  // RS
  std::uint32_t cts_ms = 1000;  // CS: 0 = not checked
  std::uint32_t dsr_ms = 1000;  // DS
  std::uint32_t cd_ms = 0;      // CD
  std::uint32_t open_ms = 0;    // OP
  std::uint32_t receive_buffer = 512;
  std::uint32_t transmit_buffer = 512;
  bool line_feed = false;     // LF: a line feed after each carriage return
  bool parity_check = false;  // PE
  bool ascii = false;         // ASC (BIN is the default)
};

// The host device of port n (1..4).
std::string serial_device_path(int port);

// The line settings the options ask for, made in `t` (a port's current
// termios): raw bytes, speed, data bits, parity (mark and space as stick
// parity), stop bits (1.5 become 2), parity checking for PE.  serial_open
// programs the port with them.
void serial_line_settings(termios& t, const SerialSettings& s);

// Opens and programs the port; -1 with `err` (the caller reports the port
// unavailable).
int serial_open(const std::string& device, const SerialSettings& s, DosError& err);

// Which handshake lines are up; `known` false when the device reports none.
struct ModemLines {
  bool known = false;
  bool cts = false, dsr = false, cd = false;
};
ModemLines serial_modem_lines(int fd);

// The handshake lines whose time in `s` is non-zero (CTS, DSR, CD), after
// `waited_ms` of waiting for them: all up; one still down past its time
// (`limit_ms`, when non-zero, replaces the times: the open time-out); or
// some down within their time, to be looked at again.  The caller waits
// between looks (wait.hpp) on its own clock.
enum class SerialLines : std::uint8_t { up, late, pending };
SerialLines serial_lines(int fd, const SerialSettings& s, std::uint32_t limit_ms, std::uint64_t waited_ms);
// How long the caller waits between two looks.
constexpr int serial_look_ms = 10;

// The baud constant termios uses for a speed: the nearest speed the host has.
unsigned serial_speed_constant(std::uint32_t speed);

// Bytes received and waiting to be read.
int serial_waiting(int fd);

// One received byte, waiting at most `wait_ms` for it (0: a byte already
// there): the byte (0..255), serial_no_byte when none came in that time (or
// a signal cut the wait short), serial_line_ended when the line was hung up, or serial_failed with
// the host error in `err`.
constexpr int serial_no_byte = -1;
constexpr int serial_line_ended = -2;
constexpr int serial_failed = -3;
int serial_read_byte(int fd, int wait_ms, int& err);

}  // namespace splarn::host
