// Printers as host files or devices opened for appending.
#include "host/printer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace splarn::host {

// Finds a printer's host path in the environment and opens it for the caller or for the echo sink,
// which owns its descriptor; an unset and an empty variable both count as no printer.
std::optional<std::string> printer_path(int n) {
  std::string var = "SPLARN_LPT" + std::to_string(n);
  const char* v = std::getenv(var.c_str());
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

int printer_open(int n, DosError& err) {
  auto path = printer_path(n);
  if (!path) {
    err = DosError::invalid_drive;
    return -1;
  }
  return open_path(*path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, err);
}

PrinterEchoSink::~PrinterEchoSink() {
  if (fd_ >= 0) ::close(fd_);
}

void PrinterEchoSink::write(std::string_view bytes) {
  if (held_) {
    waiting_.append(bytes);
    return;
  }
  if (!tried_) {
    DosError e;
    fd_ = printer_open(1, e);
    if (fd_ < 0 && e == DosError::not_ready) {
      // A named pipe without a reader yet: held until one comes.
      waiting_.assign(bytes);
      held_ = true;
      return;
    }
    tried_ = true;
  }
  if (fd_ < 0) return;
  FdSink(fd_).write(bytes);
}

void PrinterEchoSink::flush() {
  if (!held_) return;
  DosError e;
  fd_ = printer_open(1, e);
  if (fd_ < 0 && e == DosError::not_ready) return;
  tried_ = true;
  held_ = false;
  if (fd_ >= 0) FdSink(fd_).write(waiting_);
  waiting_.clear();
}

void PrinterEchoSink::drop_held() {
  // The wait for a reader was given up: the echo goes nowhere from now on.
  waiting_.clear();
  held_ = false;
  tried_ = true;
}

}  // namespace splarn::host
