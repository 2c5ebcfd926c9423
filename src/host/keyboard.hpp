// Key events and the keyboard watcher's flags.
//
// A Key is a PC keyboard code: the scan code in the high byte and the
// character in the low byte (0 for keys without one), as the keyboard
// service of a PC delivers it.  The terminal key decoder (key_decoder.hpp)
// produces these; the line editor classifies them.
//
// The KeySource is the keyboard: a buffer of at most 15 keys filled by a
// reader (a thread on a real terminal, a script in tests) that also plays the
// keyboard watcher: it consumes Ctrl+Break, the pause combination and
// Ctrl+PrtSc into WatcherFlags, and counts every key press so that a timed
// pause can end on any key.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace splarn::host {

using Key = std::uint16_t;

constexpr Key make_key(std::uint8_t scan, std::uint8_t ch) { return Key((scan << 8) | ch); }
constexpr std::uint8_t key_scan(Key k) { return std::uint8_t(k >> 8); }
constexpr std::uint8_t key_char(Key k) { return std::uint8_t(k & 0xFF); }

// Flags shared between the keyboard reader and check_break.  Each is written
// whole by one side and cleared by the other.
struct WatcherFlags {
  std::atomic<bool> break_request{false};
  std::atomic<bool> pause_request{false};
  std::atomic<bool> echo_request{false};
  std::atomic<bool> request_waiting{false};
  std::atomic<bool> paused{false};
  // SIGTERM or SIGHUP: end the run at the next statement (channels closed,
  // terminal restored, no prompt).
  std::atomic<bool> terminate_request{false};
};

// The one set of flags of the run (defined in keyboard.cpp).
extern WatcherFlags watcher;

class KeySource {
 public:
  virtual ~KeySource() = default;
  // A key is waiting in the buffer.
  virtual bool key_available() = 0;
  // Takes the next key; nullopt when the buffer is empty.
  virtual std::optional<Key> take_key() = 0;
  // Blocks until a key is buffered, a watcher flag is raised, a key press
  // happened after `press_mark`, or `timeout_ms` passed (-1: no limit).
  virtual void wait_event(std::uint64_t press_mark, int timeout_ms) = 0;
  // Number of key presses seen so far (consumed ones included).
  virtual std::uint64_t presses() = 0;
  // Discards the type-ahead.
  virtual void flush() = 0;
  // True when no key can ever come again (the input has ended).
  virtual bool ended() = 0;
};

}  // namespace splarn::host
