#include "host/io.hpp"

#include <cerrno>
#include <unistd.h>

namespace splarn::host {

void FdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(std::size_t(n));
  }
}

int FdSource::read_byte() {
  unsigned char b;
  for (;;) {
    ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace splarn::host
