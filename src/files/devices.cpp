// The named devices: their open step with its options (a serial port's are
// read by serial_options.cpp), their end test, how they read bytes and how a
// print step reaches them.
//
// State: none of its own.  A device channel keeps its host handle and, for
// a serial port, the options it was opened with in the channel itself; a
// port is open on at most one channel (a second open is refused).
#include "files/devices.hpp"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "console/console.hpp"
#include "files/serial_options.hpp"
#include "host/dos_file.hpp"
#include "host/keyboard.hpp"
#include "host/printer.hpp"
#include "host/redraw.hpp"
#include "host/serial.hpp"
#include "runtime/break.hpp"
#include "runtime/device_error.hpp"
#include "runtime/process.hpp"
#include "runtime/wait.hpp"

namespace splarn {

namespace {

using ascii::cr;
using ascii::lf;
using ascii::upper;

bool accepts(DeviceKind d, OpenMode m) {
  switch (d) {
    case DeviceKind::kybd: return m == OpenMode::input;
    case DeviceKind::com1:
    case DeviceKind::com2: return true;
    case DeviceKind::scrn:
    case DeviceKind::cons:
    case DeviceKind::lpt1:
    case DeviceKind::lpt2:
    case DeviceKind::lpt3: return m == OpenMode::output;
    default: return false;
  }
}

bool is_printer(DeviceKind d) {
  return d == DeviceKind::lpt1 || d == DeviceKind::lpt2 || d == DeviceKind::lpt3;
}
bool is_port(DeviceKind d) { return d == DeviceKind::com1 || d == DeviceKind::com2; }

[[noreturn]] void bad_name() { raise_error(err::bad_file_name); }

// Waits for a serial port's handshake lines (host::serial_lines), looking
// every serial_look_ms on the run's clock.  False when a line stayed down
// past its time, or the wait was given up.
bool wait_lines(int fd, const host::SerialSettings& s, std::uint32_t limit_ms = 0) {
  const host::MsClock clock = process.input.clock;
  const std::uint64_t start = clock();
  for (;;) {
    switch (host::serial_lines(fd, s, limit_ms, clock() - start)) {
      case host::SerialLines::up: return true;
      case host::SerialLines::late: return false;
      case host::SerialLines::pending: break;
    }
    if (wait_step({.timeout_ms = host::serial_look_ms}) == WaitStep::given_up) return false;
  }
}

}  // namespace

std::optional<DeviceKind> device_name_kind(const ByteString& name) {
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  std::string head;
  for (int i = 0; i < 4; ++i) head.push_back(upper(name[i]));
  static const std::pair<const char*, DeviceKind> table[] = {
      {"KYBD", DeviceKind::kybd}, {"SCRN", DeviceKind::scrn}, {"CONS", DeviceKind::cons},
      {"COM1", DeviceKind::com1}, {"COM2", DeviceKind::com2}, {"LPT1", DeviceKind::lpt1},
      {"LPT2", DeviceKind::lpt2}, {"LPT3", DeviceKind::lpt3}, {"PIPE", DeviceKind::pipe},
  };
  for (const auto& [n, d] : table)
    if (head == n) return d;
  return std::nullopt;
}

void open_device(Channel& ch) {
  if (ch.device == DeviceKind::pipe) raise_error(err::device_unavailable);
  if (!accepts(ch.device, ch.mode)) raise_error(err::bad_file_mode);
  const std::string options = ch.full_name.substr(5);
  ch.handle = -1;
  ch.buffer_size = 0;
  ch.buffer.clear();
  switch (ch.device) {
    case DeviceKind::scrn:
      ch.width = 80;
      return;
    case DeviceKind::kybd:
    case DeviceKind::cons:
      return;
    default:
      break;
  }
  if (is_printer(ch.device)) {
    std::string opt;
    for (char c : options) opt.push_back(upper(c));
    std::size_t a = opt.find_first_not_of(' ');
    std::size_t b = opt.find_last_not_of(' ');
    opt = a == std::string::npos ? std::string() : opt.substr(a, b - a + 1);
    if (!opt.empty() && opt != "BIN") bad_name();
    host::DosError e;
    const int n = int(ch.device) - int(DeviceKind::lpt1) + 1;
    if (const std::optional<std::string> path = host::printer_path(n)) refuse_device_on_held_file(*path);
    int fd = open_waiting([n](host::DosError& pe) { return host::printer_open(n, pe); }, false, e);
    if (fd < 0) raise_error(err::device_unavailable);
    ch.handle = fd;
    // BIN: no line breaking.
    ch.width = opt.empty() ? 80 : 255;
    return;
  }
  // A serial port.
  host::SerialSettings s = parse_serial_options(options);
  for (const auto& other : files.channel_table)
    if (other->device == ch.device && other->handle >= 0) raise_error(err::file_already_open);
  host::DosError e;
  const int port = ch.device == DeviceKind::com1 ? 1 : 2;
  if (ch.mode == OpenMode::output) refuse_device_on_held_file(host::serial_device_path(port));
  int fd = host::serial_open(host::serial_device_path(port), s, e);
  if (fd < 0) raise_error(err::device_unavailable);
  host::SerialSettings at_open = s;
  at_open.cts_ms = 0;  // the open waits for carrier and data set ready only
  if (s.open_ms != 0 && !wait_lines(fd, at_open, s.open_ms)) {
    host::file_close(fd);
    raise_error(err::device_timeout);
  }
  ch.handle = fd;
  ch.serial = s;
}

std::uint16_t close_device(Channel& ch) {
  std::uint16_t code = 0;
  if (ch.handle >= 0) {
    if (host::file_close(ch.handle) != host::DosError::none) code = err::device_io_error;
  }
  ch.handle = -1;
  return code;
}

std::int16_t device_at_end(Channel& ch) {
  switch (ch.device) {
    case DeviceKind::cons: raise_error(err::bad_file_mode);
    case DeviceKind::pipe: raise_error(err::device_unavailable);
    case DeviceKind::com1:
    case DeviceKind::com2:
      if (ch.mode != OpenMode::input) raise_error(err::bad_file_mode);
      return host::serial_waiting(ch.handle) > 0 ? 0 : -1;
    default: raise_error(err::illegal_function_call);
  }
}

// A character device failed in the middle of a transfer with host error `e`
// (0 when it moved fewer bytes without saying why).  A device error ends
// the channel: it is closed and released before its code is raised, so
// that nothing goes on writing to a device that failed, and a printer out
// of paper gives "Out of paper" and a dead line "Device I/O error".  A refused operation is no
// device error: "Device I/O error", and the channel stays open.
void raise_device_failure(Channel& ch, int e) {
  const std::uint16_t code = e ? device_error_code(e, true) : err::device_io_error;
  note_channel_failure(ch, ch.mode == OpenMode::output ? FailureNote::Step::write : FailureNote::Step::read);
  if (code == err::path_file_access_error) raise_error(err::device_io_error);
  release_channel(ch);
  raise_error(code);
}

int keyboard_byte(Channel& ch) {
  // The scan code of a key without a character, handed out after its 0.
  if (ch.pending_scan >= 0) {
    const int b = ch.pending_scan;
    ch.pending_scan = -1;
    return b;
  }
  host::KeySource* keys = process.input.keys;
  if (!keys) return -1;
  for (;;) {
    if (auto k = keys->take_key()) {
      std::uint8_t c = host::key_char(*k);
      if (c == 0) ch.pending_scan = host::key_scan(*k);
      return c;
    }
    if (keys->ended()) return -1;
    if (wait_step({.keys = keys, .press_mark = keys->presses()}) == WaitStep::given_up) return -1;
  }
}

int device_read_byte(Channel& ch) {
  if (ch.device == DeviceKind::kybd) return keyboard_byte(ch);
  if (!is_port(ch.device)) return -1;
  for (;;) {
    int e = 0;
    const int b = host::serial_read_byte(ch.handle, 0, e);
    if (b >= 0) return b;
    if (b == host::serial_line_ended) return -1;
    if (b == host::serial_failed) raise_device_failure(ch, e);
    // Nothing has come yet: the port is waited for.
    if (wait_step({.fd = ch.handle, .events = POLLIN}) == WaitStep::given_up) return -1;
  }
}

void device_print_line(Channel& ch, std::string_view text) {
  if (ch.device == DeviceKind::scrn) {
    print_item(text, ItemEnd::statement);
    return;
  }
  if (ch.device == DeviceKind::pipe) raise_error(err::device_unavailable);
  const bool port = is_port(ch.device);
  std::string line_end = port ? std::string(1, char(cr)) : std::string{char(cr), char(lf)};
  if (port && ch.serial.line_feed) line_end.push_back(char(lf));

  std::string out;
  out.reserve(text.size() + 2 * line_end.size());
  auto put = [&](std::string_view bytes) {
    for (char c : bytes) {
      const std::uint8_t b = std::uint8_t(c);
      if (ch.device == DeviceKind::cons && b == 0xFF) continue;  // not writable directly
      out.push_back(c);
      advance_column(ch, b);
    }
  };
  if (needs_own_line(ch, text.size())) put(line_end);
  put(text);
  put(line_end);

  if (ch.device == DeviceKind::cons) {
    direct_output(out);
    return;
  }
  if (port && !wait_lines(ch.handle, ch.serial)) raise_error(err::device_timeout);
  host::DosError e;
  // errno is what the failing host write left (file_write makes no other
  // host call after it); 0 for a write that just stopped short.
  errno = 0;
  long n = write_waiting(ch.handle, out.data(), out.size(), e);
  if (n < 0 || std::size_t(n) < out.size()) raise_device_failure(ch, errno);
}

}  // namespace splarn
