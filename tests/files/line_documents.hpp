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

// The same lines with Linux line ends: every CR LF of `s` a LF.
inline std::string with_lf(const std::string& s) {
  std::string t;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) t += s[i];
  return t;
}

// Documents for Linux line ends (a line ends at a LF, a CR just before it
// belongs to the end): the table above as it stands (CR LF lines, and the
// bytes that are text here) and with LF line ends, lines mixing both, and
// the length limit met by a CR of the line end or of the text.
inline std::vector<Document> lf_documents() {
  std::vector<Document> docs = documents();
  const std::size_t n = docs.size();
  for (std::size_t i = 0; i < n; ++i) {
    Document d = docs[i];
    d.bytes = with_lf(d.bytes);
    docs.push_back(d);
  }
  const std::string a = with_lf(plain_lines(750, 1)), b = plain_lines(750, 2);
  const std::string longest(byte_string_limit, 'x');
  docs.push_back({"LF and CR LF lines", a + b + a, true});
  docs.push_back({"the longest line, LF", a + longest + "\n" + b});
  docs.push_back({"a line of 32768 bytes, LF", a + longest + "x\n" + b});
  docs.push_back({"the longest line and a CR of its own", a + longest + "\r\r\n" + b});
  docs.push_back({"the longest line, CR and text", a + longest + "\rx\n" + b});
  docs.push_back({"a CR at the end of the document", a + "last\r"});
  return docs;
}

}  // namespace splarn::test
