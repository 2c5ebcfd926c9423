// Documents for every line rule, each somewhere among plain lines: the
// cases that the fast ways of the line scans and of the copies must treat
// as the line reader does.
#pragma once

#include <string>
#include <vector>

#include "runtime/error.hpp"

namespace splarn::test {

inline std::string plain_lines(std::size_t count, std::size_t seed) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    s += std::string((i * 7 + seed) % 90, char('a' + (i + seed) % 26));
    s += "\r\n";
  }
  return s;
}

// A document of the table.
struct Document {
  const char* name;
  std::string bytes;
  bool under_limits = false;  // the copy is also tried under file-size limits
};

inline std::vector<Document> documents() {
  const std::string a = plain_lines(750, 1), b = plain_lines(750, 2);  // past one read of 64 KiB
  return {
      {"plain lines", a + b, true},
      {"empty lines", [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += "\r\n";
         return s;
       }()},
      {"a NUL", a + "nul\0here\r\n" + b, true},
      {"an LF inside a line", a + "lf\nhere\r\n" + b},
      {"LF CR inside a line", a + "lf\n\rcr\r\n" + b},
      {"a CR alone", a + "cr\rhere\r\n" + b},
      {"a CR ends the document", a + "last\r"},
      {"the end mark", a + "mark\x1a" + b},
      {"the last line without its end", a + "last"},
      {"the longest line", a + std::string(byte_string_limit, 'x') + "\r\n" + b},
      {"a line too long", a + std::string(byte_string_limit + 1, 'x') + "\r\n" + b},
      {"more than a gather of blocks", plain_lines(4000, 3), true},
      {"more than one whole read", plain_lines(30000, 4), true},
      {"whole blocks of lines", [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += std::string(510, char('a' + i % 26)) + "\r\n";
         return s;
       }(),
       true},
      // With the header, whole blocks exactly: the last one is not due until
      // the closing.
      {"lines up to a block's end", std::string(279, 'f') + "\r\n" + [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += std::string(510, char('a' + i % 26)) + "\r\n";
         return s;
       }(),
       true},
  };
}

}  // namespace splarn::test
