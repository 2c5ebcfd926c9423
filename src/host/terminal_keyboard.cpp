// The keyboard thread on the key terminal and the keyboard watcher it plays.
//
// The reader thread owns the bytes not yet decoded; the buffer of keys and
// the press counter are shared with the flow under mutex_.  The thread waits
// in poll() on the key terminal and the wake pipe, with a time-out only
// while an unfinished sequence (a lone Esc) waits to be resolved.
//
// Wake pipe bytes (Wake): stop, a SIGINT (counts as a key press; the
// handler has raised the watcher's requests itself), wake the waiters (a
// redraw request among others).
//
// Ctrl+Z is taken here, before the watcher: it suspends the process
// (suspend_process in terminal.cpp).
#include "host/terminal_keyboard.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "host/host_state.hpp"
#include "host/io.hpp"
#include "host/key_decoder.hpp"
#include "host/redraw.hpp"
#include "host/signals.hpp"
#include "host/terminal.hpp"

namespace splarn::host {

namespace {

// The wake pipe's write end while a keyboard lives, in the host state.
std::atomic<int>& wake_fd = state.key_wake_fd;

// In the background, how often the thread looks whether the run is in the
// foreground again (fg's SIGCONT wakes it at once; this is the fallback).
constexpr int background_check_ms = 250;

// The most the reader takes from the terminal at a time.
constexpr std::size_t read_chunk = 256;

}  // namespace

void wake_keyboard_now(Wake why) noexcept {
  int fd = wake_fd.load();
  if (fd < 0) return;
  int saved_errno = errno;
  char byte = char(why);
  ssize_t n = ::write(fd, &byte, 1);  // non-blocking; a full pipe already wakes
  (void)n;
  errno = saved_errno;
}

TerminalKeyboard::TerminalKeyboard(int key_fd, MsClock clock) : key_fd_(key_fd), clock_(clock) {
  if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) == 0) wake_fd.store(wake_pipe_[1]);
}

TerminalKeyboard::~TerminalKeyboard() {
  stop();
  int expected = wake_pipe_[1];
  wake_fd.compare_exchange_strong(expected, -1);
  for (int fd : wake_pipe_)
    if (fd >= 0) ::close(fd);
}

int TerminalKeyboard::start() {
  if (started_) return thread_running_ ? 0 : EAGAIN;
  if (!has_wake_pipe()) return EMFILE;
  started_ = true;
  // The reader takes no signal: each is handled on the flow's thread.
  sigset_t before;
  block_signals_in_this_thread(before);
  const int error = pthread_create(
      &thread_, nullptr,
      [](void* self) -> void* {
        static_cast<TerminalKeyboard*>(self)->run();
        return nullptr;
      },
      this);
  unblock_signals_in_this_thread(before);
  thread_running_ = error == 0;
  return error;
}

void TerminalKeyboard::stop() {
  if (!thread_running_) return;
  const char q = char(Wake::stop);
  write_all(wake_pipe_[1], &q, 1);
  pthread_join(thread_, nullptr);
  thread_running_ = false;
}

void TerminalKeyboard::wake_waiters() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  cv_.notify_all();
}

void TerminalKeyboard::press(Key k) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++presses_;
    WatcherStep step = watch_key(k, state.watcher.paused.load());
    raise_requests(state.watcher, step);
    if (step.passed) buffer_.push(*step.passed);
  }
  cv_.notify_all();
}

void TerminalKeyboard::run() {
  try {
    read_keys();
  } catch (...) {
    // Nothing here allocates once the reader runs (the key buffer is in
    // the object), but a failure of any kind must not abort the process:
    // the run ends through its ordinary end, and no key comes any more.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      input_ended_ = true;
    }
    state.watcher.reader_failed.store(true);
    state.watcher.request_waiting.store(true);
    cv_.notify_all();
  }
}

std::size_t TerminalKeyboard::byte_room(std::size_t pending) {
  const std::size_t room = buffer_.room();
  const std::size_t bytes = room > pending ? room - pending : 0;
  reader_held_ = bytes == 0;
  return bytes;
}

void TerminalKeyboard::release_reader() {
  // Half the waiting room free again before the reader goes on: one wake
  // for many keys, not one for each.
  if (reader_held_ && buffer_.room() >= KeyBuffer::waiting_capacity / 2) {
    reader_held_ = false;
    wake_keyboard_now(Wake::room);
  }
}

void TerminalKeyboard::read_keys() {
  std::string pending;
  pending.reserve(read_chunk * 2);
  // Inside a dropped sequence too long to hold (its rest is dropped too).
  SequenceTail tail = SequenceTail::none;
  std::uint64_t last_byte_ms = 0;
  bool key_open = key_fd_ >= 0;
  // Milliseconds since the last byte came, capped at the time-out (all that
  // the decoder tells apart).
  auto idle_ms = [&] {
    const std::uint64_t idle = clock_() - last_byte_ms;
    return idle < std::uint64_t(esc_timeout_ms) ? int(idle) : esc_timeout_ms;
  };
  for (;;) {
    // Decode what can be decoded now.
    while (!pending.empty()) {
      int idle = key_open ? idle_ms() : esc_timeout_ms;
      Decoded d = decode_key(pending, idle, charset_ ? &*charset_ : nullptr, tail);
      if (d.status == DecodeStatus::incomplete) break;
      tail = d.tail;
      if (d.status == DecodeStatus::key) {
        // Ctrl+Z is the terminal's suspend key, not a key of the program's:
        // it neither reaches the buffer nor counts as a press (a timed
        // pause goes on counting real time while the program is stopped).
        if (d.key == keys::ctrl_z) suspend_process();
        else press(d.key);
      }
      pending.erase(0, d.length);
    }

    // In the background (bg after Ctrl+Z) the terminal's keys are the
    // shell's: a read would fail (SIGTTIN is held off here) while they wait
    // there for the shell.  The terminal is left alone until the run is in
    // the foreground again; fg's SIGCONT wakes this thread through the pipe.
    std::size_t room;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      room = byte_room(pending.size());
    }
    // With no room for more keys the terminal keeps them (a paste waits
    // there, whole), the keys typed behind them too, Ctrl+C among them: it
    // is heard once the flow has taken the keys before it.  (SIGINT and
    // the ending signals are heard at once.)
    const bool reading = key_open && room > 0 && in_foreground_now();
    pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {key_fd_, POLLIN, 0}};
    int timeout = -1;
    if (!pending.empty()) {
      timeout = esc_timeout_ms - idle_ms();
    }
    if (key_open && room > 0 && !reading && (timeout < 0 || timeout > background_check_ms))
      timeout = background_check_ms;
    int n = poll(fds, reading ? 2 : 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      char cmd[32];
      ssize_t got = ::read(wake_pipe_[0], cmd, sizeof cmd);
      bool quit = false;
      for (ssize_t i = 0; i < got; ++i) {
        if (cmd[i] == char(Wake::stop)) quit = true;
        if (cmd[i] == char(Wake::interrupt)) {
          std::lock_guard<std::mutex> lock(mutex_);
          ++presses_;
        }
      }
      wake_waiters();
      if (quit) return;
    }
    if (reading && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      char buf[read_chunk];
      ssize_t got = ::read(key_fd_, buf, room < sizeof buf ? room : sizeof buf);
      if (got > 0) {
        pending.append(buf, std::size_t(got));
        last_byte_ms = clock_();
      } else if (got < 0 && errno == EIO && !in_foreground_now()) {
        // Sent to the background since the poll: the terminal is still there.
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone: no key can come any more.
        key_open = false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          input_ended_ = true;
        }
        cv_.notify_all();
      }
    }
  }
}

bool TerminalKeyboard::key_available() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !buffer_.empty();
}

std::optional<Key> TerminalKeyboard::take_key() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<Key> k = buffer_.take();
  release_reader();
  return k;
}

void TerminalKeyboard::wait_event(std::uint64_t press_mark, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [&] {
    if (!buffer_.empty() || presses_ != press_mark || state.watcher.request_waiting.load() || redraw_pending())
      return true;
    // Without a limit, a keyboard that can never deliver again does not
    // hold the caller forever.
    return timeout_ms < 0 && (key_fd_ < 0 || input_ended_);
  };
  if (timeout_ms < 0) cv_.wait(lock, ready);
  else cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
}

std::uint64_t TerminalKeyboard::presses() {
  std::lock_guard<std::mutex> lock(mutex_);
  return presses_;
}

void TerminalKeyboard::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_.clear();
  release_reader();
}

bool TerminalKeyboard::ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return key_fd_ < 0 || (input_ended_ && buffer_.empty());
}

}  // namespace splarn::host
