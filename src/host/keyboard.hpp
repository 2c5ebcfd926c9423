// Key events and the keyboard watcher's flags.
//
// A Key is a PC keyboard code (keys.hpp): the terminal key decoder
// (key_decoder.hpp) produces them; the line editor classifies them.
//
// The KeySource is the keyboard: a buffer of at most 15 keys filled by a
// reader (a thread on a real terminal, a script in tests) that also plays the
// keyboard watcher: it consumes Ctrl+Break, the pause combination and
// Ctrl+PrtSc into WatcherFlags, and counts every key press so that a timed
// pause can end on any key.  No key is dropped for want of room: keys that
// arrive while the buffer is full wait behind it on the host side (KeyBuffer).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/keys.hpp"

namespace splarn::host {

// Flags shared between the keyboard reader and check_break.  Each is written
// whole by one side and cleared by the other.
struct WatcherFlags {
  std::atomic<bool> break_request{false};
  std::atomic<bool> pause_request{false};
  std::atomic<bool> echo_request{false};
  std::atomic<bool> request_waiting{false};
  std::atomic<bool> paused{false};
  // A signal whose default ends the process (SIGTERM, SIGHUP, SIGQUIT, ...)
  // or a keyboard that hung up while paused: end the run at the next
  // statement (channels closed, terminal restored, no prompt).
  std::atomic<bool> terminate_request{false};
  // The signal that asked for the end first, 0 when none did: the exit
  // status is 128 plus its number.
  std::atomic<int> terminate_signal{0};
  // The keyboard reader met a failure it cannot go on from (no memory): the
  // run ends at the next statement with "Out of memory".
  std::atomic<bool> reader_failed{false};

  // Every flag down: the start of a run (the host state's reset).
  void clear() noexcept {
    break_request.store(false);
    pause_request.store(false);
    echo_request.store(false);
    request_waiting.store(false);
    paused.store(false);
    terminate_request.store(false);
    terminate_signal.store(0);
    reader_failed.store(false);
  }
};

// The signal handlers raise and read them: lock-free atomics only.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The one set of flags of the run is host::state.watcher (host_state.hpp).

// The buffer of 15 keys that the program sees, and the keys that wait behind
// it in arrival order while it is full, up to waiting_capacity of them (64
// KiB of keys).  The reader of the terminal stops taking bytes while no
// room is left (room()), so the terminal itself holds the rest: a paste of
// any length reaches the program whole, in bounded memory.  The reader
// still never finds more than 15 keys ahead of it.  Taking a key moves the
// first waiting key in.  clear() is the discarding of the type-ahead: the
// waiting keys go with the buffer.  One ring in the object, nothing
// allocated.  Not synchronised: its owner guards it.
class KeyBuffer {
 public:
  static constexpr std::size_t capacity = 15;
  static constexpr std::size_t waiting_capacity = 32 * 1024;
  // False (the key not kept) when no room is left.
  bool push(Key k) {
    if (size_ == ring_size) return false;
    ring_[(first_ + size_) % ring_size] = k;
    ++size_;
    return true;
  }
  std::optional<Key> take() {
    if (size_ == 0) return std::nullopt;
    const Key k = ring_[first_];
    first_ = (first_ + 1) % ring_size;
    --size_;
    return k;
  }
  bool empty() const { return size_ == 0; }
  // Keys in the buffer (at most capacity) / waiting behind it.
  std::size_t buffered() const { return size_ < capacity ? size_ : capacity; }
  std::size_t waiting() const { return size_ - buffered(); }
  // How many more keys can be kept.
  std::size_t room() const { return ring_size - size_; }
  void clear() {
    first_ = 0;
    size_ = 0;
  }

 private:
  static constexpr std::size_t ring_size = capacity + waiting_capacity;
  Key ring_[ring_size];
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

// What one key press does to the watcher: the requests it raises and the key,
// if any, that goes on into the buffer.
struct WatcherStep {
  bool break_request = false;
  bool pause_request = false;
  bool echo_request = false;
  std::optional<Key> passed;
};

// The watcher's rule, the one place it is written (the keyboard thread, the
// SIGINT handler and the test keyboard all go through it):
//   Ctrl+C  Ctrl+Break: break; while paused it resumes instead.
//   Ctrl+S  the pause combination: pause; while paused nothing.
//   Ctrl+P  Ctrl+PrtSc: printer echo, and Ctrl+PrtSc goes on as a key;
//           while paused printer echo, and it resumes like any other key.
//   paused: Ins is consumed with no effect; any other key resumes and is
//           consumed.
// Any other key goes on.  Pure, so async-signal-safe.
WatcherStep watch_key(Key k, bool paused) noexcept;

// Raises the step's requests in `flags`, each with request_waiting
// (async-signal-safe: atomics only).
void raise_requests(WatcherFlags& flags, const WatcherStep& step) noexcept;

// The requests raised since they were last taken.
struct RaisedRequests {
  bool echo = false;
  bool pause = false;
  bool brk = false;
};

// Takes the raised requests and clears them: request_waiting first, so
// that a request raised meanwhile is seen in this pass or the next.  The
// one place that clears the watcher's flags during a run (clear() is the
// host state's reset, between the tests' cases); the flow takes them
// (check_break) or drops them (runtime/wait.hpp) through it, and the size
// wait at start drops them.  terminate_request stays: the end of the run is
// never taken back.
RaisedRequests take_raised(WatcherFlags& flags) noexcept;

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
  // Discards the type-ahead: every key typed so far and not yet taken,
  // those waiting behind the buffer included.
  virtual void flush() = 0;
  // True when no key can ever come again (the input has ended).
  virtual bool ended() = 0;
};

}  // namespace splarn::host
