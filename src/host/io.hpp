// Byte streams of the host: standard output when it is redirected, standard
// input when it is redirected, the printer.
#pragma once

#include <string_view>

namespace splarn::host {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Failures are ignored: the bytes are lost and output goes on.
  virtual void write(std::string_view bytes) = 0;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Next byte, or -1 at the end of the input.
  virtual int read_byte() = 0;
};

// A sink or source on a host file descriptor.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
 private:
  int fd_;
};

class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  int read_byte() override;
 private:
  int fd_;
};

}  // namespace splarn::host
