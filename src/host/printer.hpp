// The printers LPT1..LPT3 (PRN is LPT1): the host file or device named by
// SPLARN_LPT1..SPLARN_LPT3, opened for appending (created when missing).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/dos_file.hpp"
#include "host/io.hpp"

namespace splarn::host {

// The host path of printer n (1..3), or nullopt when it is not set.
std::optional<std::string> printer_path(int n);

// Opens printer n for appending; -1 with `err` (invalid_drive when the
// printer is not set).
int printer_open(int n, DosError& err);

// The printer echo's target: LPT1, opened at the first byte; with no LPT1
// set (or one that cannot be opened) the bytes are dropped.  A named pipe
// without a reader holds them (ByteSink::held) until a flush finds one.
// (The console drops the echo itself while LPT1's file is the job's:
// process.hooks.printer_file_of_job.)
class PrinterEchoSink final : public ByteSink {
 public:
  ~PrinterEchoSink() override;
  void write(std::string_view bytes) override;
  void flush() override;
  void drop_held() override;
 private:
  int fd_ = -1;
  bool tried_ = false;
  std::string waiting_;  // held until the printer opens
};

}  // namespace splarn::host
