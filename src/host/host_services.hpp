// The services the process asks of the host below it: setting the host up
// for the run and giving it back, whether a descriptor is the console, the
// one wait, a fixed wait and the exit.  The run-time floor calls them
// through the one object the run has (process.services), set once before
// start_program: the terminal host of the wiring (src/wiring), or a test's
// twin (tests/support/twins.hpp).  Until one is set it is the bare host.
//
// The calls that go the other way, up into the console, the files and the
// flow, are the process hooks (runtime/process.hpp).
#pragma once

#include "host/wait.hpp"

namespace splarn::host {

class HostServices {
 public:
  virtual ~HostServices() = default;
  // Sets up what the run changes on the host (terminal, display, keyboard
  // reader, signals, and the console and line entry on them); called once
  // redirection is known.  False when the program cannot run on this host:
  // start has said why on standard error.  May throw std::bad_alloc.
  virtual bool start() = 0;
  // Gives back what start took, as far as it got (after a failed start
  // too): stops the keyboard reader, removes the signal handlers, puts the
  // terminal back as found.
  virtual void stop() = 0;
  // Whether file descriptor `fd` is the console.
  virtual bool is_console(int fd) = 0;
  // The one wait (host/wait.hpp).
  virtual WaitEnd wait(const WaitFor& w) = 0;
  // A fixed wait that hears nothing.
  virtual void sleep_ms(int ms) = 0;
  // Ends the process with `status`.
  [[noreturn]] virtual void exit(int status) = 0;
};

// The bare host: nothing of its own to set up or give back; a descriptor is
// the console when it is a terminal (isatty), the one wait is host::wait,
// the thread sleeps, std::exit ends the process.  The wiring's terminal
// host takes these four from it.
HostServices& bare_host();

}  // namespace splarn::host
