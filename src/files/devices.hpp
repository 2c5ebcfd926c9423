// The named devices: "KYBD:", "SCRN:", "CONS:", "COM1:", "COM2:",
// "LPT1:".."LPT3:" and "PIPE:".  A name is a device name when it has at
// least five bytes, a colon fifth and one of these four-letter names first
// (either case); what follows the colon is the device's options.
//
// Named devices have no buffer (buffer_size 0): each print step goes to the
// device as it is made.  KYBD, SCRN and CONS have no host handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "files/channel.hpp"
#include "host/serial.hpp"

namespace splarn {

// The device a name names, or nullopt for a disk name.
std::optional<DeviceKind> device_name_kind(const ByteString& name);

// The device's own open step on a channel block already filled with number,
// mode, device and full_name (the name unchanged): mode check ("Bad file
// mode"), options ("Bad file name"), one open per serial port ("File already
// open"), opening the host device ("Device unavailable", "Device timeout").
// Fills handle and width.  Raises before anything is kept.
void open_device(Channel& ch);
// Closes the host side of a named device; an error code or 0.
std::uint16_t close_device(Channel& ch);

// The end test on a named device (device != disk): "Illegal function call"
// on KYBD, SCRN and the printers, "Bad file mode" on CONS; a serial port is
// at its end (-1) when no received byte is waiting, else 0.
std::int16_t device_at_end(Channel& ch);
// The next byte from KYBD or a serial port opened for input, waiting for
// it (a break typed meanwhile takes effect); -1 when no byte can ever come.
int device_read_byte(Channel& ch);

// One print step on a named device: the fit check, the text, the device's
// line end.  "Device timeout" when a serial handshake line stays down; a
// failed transfer raises the device error of its host error ("Out of
// paper", "Device fault", "Device I/O error", ...) with the channel
// released first.
void device_print_line(Channel& ch, std::string_view text);

// A failed transfer on a character device (a named device, or a host
// character device reached through an ordinary name) with the host error
// `e` it met, 0 for a transfer that stopped short: the device error of that
// host error ("Out of paper", "Device fault", "Device I/O error", ...) with
// the channel released first; a refused operation is "Device I/O error"
// with the channel left open.
[[noreturn]] void raise_device_failure(Channel& ch, int e);

// The next key from the keyboard as bytes, read on channel `ch`: its
// character, or 0 and then (on the same channel's next read) the scan code
// for a key without one; -1 when the keyboard has ended.
int keyboard_byte(Channel& ch);

}  // namespace splarn
