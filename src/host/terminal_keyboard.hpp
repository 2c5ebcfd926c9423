// The keyboard on a terminal: a thread reads the key terminal, decodes the
// bytes (key_decoder.hpp) and plays the keyboard watcher.
//
// Every key press goes through the watcher's rule (watch_key in
// keyboard.hpp: Ctrl+C, Ctrl+S and Ctrl+P on the terminal are Ctrl+Break,
// the pause combination and Ctrl+PrtSc).  Every key press, consumed or
// not, counts in presses() and wakes wait_event, so that a timed pause ends
// on any key.  Other keys go into the buffer of 15 (KeyBuffer); while it is
// full they wait behind it, so none is lost.
//
// Ctrl+Z suspends the program (terminal.hpp) and is no key press.
//
// The thread waits in poll() on the key terminal and a wake pipe; stop()
// (and signals, through wake_keyboard_now) write to the pipe.  The Esc
// time-out runs on the clock handed in: a bare Esc becomes a key once that
// clock says esc_timeout_ms have passed since its last byte, looked at
// whenever the thread wakes.  wait_event also ends on a redraw request, so
// that the wait it serves (host/wait.hpp) can have the screen drawn at once
// after a resize or a resume.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>

#include "host/charset.hpp"
#include "host/clock.hpp"
#include "host/keyboard.hpp"

namespace splarn::host {

class TerminalKeyboard final : public KeySource {
 public:
  static constexpr std::size_t buffer_size = KeyBuffer::capacity;

  // `key_fd`: the key terminal, -1 for none (ended() is then true).
  // `clock`: what the reader thread measures the Esc time-out on.
  // The wake pipe is made here, so that nothing later (the end of the run
  // above all) needs a new descriptor; see has_wake_pipe().
  explicit TerminalKeyboard(int key_fd, MsClock clock = monotonic_ms);
  ~TerminalKeyboard() override;  // stop()
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // False when the wake pipe could not be made (no free descriptor): the
  // reader thread could never be stopped, so start() does not start it and
  // the program cannot run.
  bool has_wake_pipe() const { return wake_pipe_[0] >= 0; }

  // The keys are typed in this single-byte set instead of UTF-8
  // (charset.hpp); before start().
  void use_charset(std::optional<KeyCharset> charset) { charset_ = charset; }

  // Starts the reader thread (not without the wake pipe: EMFILE).  0 when
  // it runs, else the system's error (EAGAIN: no memory for its stack, the
  // process limit): nothing is thrown, so a start at the edge of the memory
  // limit ends with its message instead of an abort.
  int start();
  // Stops and joins the reader thread (idempotent).
  void stop();

  bool key_available() override;
  std::optional<Key> take_key() override;
  void wait_event(std::uint64_t press_mark, int timeout_ms) override;
  std::uint64_t presses() override;
  void flush() override;
  bool ended() override;

  // One key press through the watcher and into the buffer, as the reader
  // thread does it (used by the reader and by SIGINT handling).
  void press(Key k);

 private:
  void run();
  void read_keys();
  void wake_waiters();
  // Under mutex_: how many bytes the reader may take from the terminal now
  // (each gives at most one key), and the hold noted when it is none.
  std::size_t byte_room(std::size_t pending);
  // Under mutex_: a held reader is woken once there is room again.
  void release_reader();

  int key_fd_;
  MsClock clock_;
  int wake_pipe_[2] = {-1, -1};
  pthread_t thread_{};
  bool thread_running_ = false;  // thread_ was created and is not joined yet
  std::mutex mutex_;
  std::condition_variable cv_;
  KeyBuffer buffer_;
  std::uint64_t presses_ = 0;
  // The reader stopped taking bytes from the terminal: the buffer and the
  // keys waiting behind it have no room left.  Cleared (and the reader
  // woken) once the flow has taken keys.
  bool reader_held_ = false;
  bool input_ended_ = false;
  bool started_ = false;
  std::optional<KeyCharset> charset_;
};

// The bytes written to the reader thread's wake pipe.
enum class Wake : char {
  stop = 'Q',       // the thread ends (stop())
  interrupt = 'I',  // a SIGINT: counts as a key press
  waiters = 'W',    // wake the waits only
  room = 'R',       // the flow took keys: a held reader reads again
};

// Async-signal-safe: wakes the keyboard's waits (the reader thread notices
// and notifies wait_event).
void wake_keyboard_now(Wake why = Wake::waiters) noexcept;

}  // namespace splarn::host
