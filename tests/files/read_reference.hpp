// A plain byte-at-a-time model of the line reader, over a byte string, for
// checking the buffered scanner against.  It follows the rules one byte at a
// time and shares no code with src/files/read.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace splarn::test {

class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view data, bool char_device = false)
      : data_(data), char_device_(char_device) {}

  // The next byte, or -1 at the end of the data.
  int read() {
    if (!more_) return -1;
    if (pos_ == data_.size()) { more_ = false; return -1; }
    unsigned char b = static_cast<unsigned char>(data_[pos_++]);
    if (b == 0x1A && !char_device_) { --pos_; more_ = false; return -1; }
    return b;
  }
  void unread() { --pos_; }

  bool at_end() {
    if (!more_) return true;
    if (read() < 0) return true;
    unread();
    return false;
  }

  // One line; nullopt where the real reader raises "Input past end of file".
  std::optional<std::string> line() {
    int b = read();
    if (b < 0) return std::nullopt;
    std::string s;
    while (b >= 0) {
      if (b == 0x0D) {
        int n = read();
        if (n >= 0 && n != 0x0A) unread();
        break;
      }
      if (b == 0x0A) {
        s.push_back('\n');
        b = read();
        while (b == 0x0A) { s.push_back('\n'); b = read(); }
        if (b == 0x0D) { s.push_back('\r'); b = read(); }
        continue;
      }
      if (b != 0) s.push_back(static_cast<char>(b));
      b = read();
    }
    return s;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
  bool more_ = true;
  bool char_device_;
};

}  // namespace splarn::test
