#include "host/shown_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <string>

namespace splarn::host {
namespace {

TEST(ShownText, ControlBytesAreQuotedAndEverythingElseStays) {
  struct Case {
    std::string text, word, escaped;
  };
  const Case cases[] = {
      {"doc.txt", "doc.txt", "doc.txt"},
      {"splarn/~r\xC3\xA9s.txt", "splarn/~r\xC3\xA9s.txt", "splarn/~r\xC3\xA9s.txt"},
      // A leading ~ would be the home directory to the shell.
      {"~/splarn", "'~/splarn'", "~/splarn"},
      {"my doc", "'my doc'", "my doc"},
      {"it's", "'it'\\''s'", "it's"},
      {"x\x1B]2;PWNED\x07", "$'x\\e]2;PWNED\\a'", "x\\e]2;PWNED\\a"},
      {"a\nb", "$'a\\nb'", "a\\nb"},
      {"tab\there\r", "$'tab\\there\\r'", "tab\\there\\r"},
      {"del\x7F", "$'del\\x7f'", "del\\x7f"},
      // C1 controls: as UTF-8, and as a raw byte outside any sequence.
      {"csi\xC2\x9B" "2J", "$'csi\\xc2\\x9b2J'", "csi\\xc2\\x9b2J"},
      {"csi\x9B" "2J", "$'csi\\x9b2J'", "csi\\x9b2J"},
      // 9Bh as the second byte of a well-formed character (U+011B) is no control.
      {"\xC4\x9B", "\xC4\x9B", "\xC4\x9B"},
      // Malformed UTF-8 that is not a control stays as it is.
      {"\xE9t\xE9", "\xE9t\xE9", "\xE9t\xE9"},
      // A quote and a backslash beside a control byte.
      {"'\\\x1B", "$'\\'\\\\\\e'", "'\\\\e"},
      {"", "''", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell_word(c.text), c.word) << c.word;
    EXPECT_EQ(escape_controls(c.text), c.escaped) << c.word;
    EXPECT_EQ(shown_text(c.text), has_control_bytes(c.text) ? c.word : c.text) << c.word;
  }
}

// What the shell makes of a word: pasted into bash, it gives back the bytes.
std::string through_bash(const std::string& word) {
  const std::string script = "/tmp/splarn-shown-text-" + std::to_string(::getpid()) + ".sh";
  FILE* f = std::fopen(script.c_str(), "wb");
  if (f == nullptr) return "(no script)";
  std::fputs(("printf %s " + word + "\n").c_str(), f);
  std::fclose(f);
  FILE* p = ::popen(("bash " + script).c_str(), "r");
  std::string out;
  char buf[256];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  std::remove(script.c_str());
  return out;
}

TEST(ShownText, AShellWordGivesBackItsBytesInTheShell) {
  std::string every;
  for (int b = 1; b < 256; ++b) every += char(b);
  for (const std::string& text : {std::string("x\x1B]2;PWNED\x07"), std::string("a\nb'c\\d"), std::string("sp ace"), std::string("~/x"),
                                  std::string("\xC2\x85\x9B\xC4\x9B"), every})
    EXPECT_EQ(through_bash(shell_word(text)), text) << shell_word(text);
}

}  // namespace
}  // namespace splarn::host
