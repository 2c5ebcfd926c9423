#include "host/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace splarn::host {

void PrintTo(const Decoded& d, std::ostream* os) {
  const char* s = d.status == DecodeStatus::key ? "key" : d.status == DecodeStatus::drop ? "drop" : "incomplete";
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%s, %04X, %zu}", s, unsigned(d.key), d.length);
  *os << buf;
}

namespace {

Decoded K(Key k, std::size_t n) { return {DecodeStatus::key, k, n}; }
Decoded D(std::size_t n) { return {DecodeStatus::drop, 0, n}; }
const Decoded incomplete{DecodeStatus::incomplete, 0, 0};

struct Case {
  std::string bytes;
  int idle_ms;
  Decoded expected;
};

void run_table(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string shown;
    for (unsigned char b : c.bytes) {
      char hex[8];
      std::snprintf(hex, sizeof hex, b < 0x20 || b >= 0x7F ? "\\x%02X" : "%c", b);
      shown += hex;
    }
    EXPECT_EQ(decode_key(c.bytes, c.idle_ms), c.expected) << "bytes " << shown << " idle " << c.idle_ms;
  }
}

TEST(KeyDecoder, ControlBytesAndPlainCharacters) {
  run_table({
      {"\r", 0, K(keys::enter, 1)},
      {"\t", 0, K(keys::tab, 1)},
      {"\x7f", 0, K(keys::backspace, 1)},
      {"\x08", 0, K(keys::backspace, 1)},
      {"\n", 0, K(keys::ctrl_j, 1)},
      {std::string(1, '\0'), 0, K(keys::ctrl_2, 1)},
      {"\x03", 0, K(0x2E03, 1)},   // Ctrl+C
      {"\x13", 0, K(0x1F13, 1)},   // Ctrl+S
      {"\x10", 0, K(0x1910, 1)},   // Ctrl+P
      {"\x01", 0, K(0x1E01, 1)},   // Ctrl+A
      {"\x02", 0, K(0x3002, 1)},   // Ctrl+B
      {"\x0b", 0, K(0x250B, 1)},   // Ctrl+K
      {"\x1a", 0, K(0x2C1A, 1)},   // Ctrl+Z
      {"\x1c", 0, K(0x2B1C, 1)},   // Ctrl+Backslash
      {"\x1d", 0, K(0x1B1D, 1)},   // Ctrl+]
      {"\x1e", 0, K(0x071E, 1)},   // Ctrl+^
      {"\x1f", 0, K(0x0C1F, 1)},   // Ctrl+_
      {"a", 0, K(0x0061, 1)},
      {"Z~", 0, K(0x005A, 1)},     // one key at a time
      {" ", 0, K(0x0020, 1)},
      {"", 0, incomplete},
  });
}

TEST(KeyDecoder, LoneEscWaitsForItsTimeOut) {
  run_table({
      {"\x1b", 0, incomplete},
      {"\x1b", esc_timeout_ms - 1, incomplete},
      {"\x1b", esc_timeout_ms, K(keys::esc, 1)},
      {"\x1b[", 10, incomplete},
      {"\x1b[", esc_timeout_ms, K(keys::esc, 1)},     // Esc, then '[' on its own
      {"\x1b[1;5", 10, incomplete},
      {"\x1b[1;5", 100, K(keys::esc, 1)},
      {"\x1bO", 10, incomplete},
      {"\x1bO", esc_timeout_ms, K(keys::alt_letter('O'), 2)},
      {"\x1b\x1b", 0, K(keys::esc, 1)},
      {"\x1b\r", 0, K(keys::esc, 1)},
      {"\x1b ", 0, K(keys::esc, 1)},
  });
}

TEST(KeyDecoder, CursorAndEditingKeys) {
  run_table({
      {"\x1b[A", 0, K(keys::up, 3)},        {"\x1b[B", 0, K(keys::down, 3)},
      {"\x1b[C", 0, K(keys::right, 3)},     {"\x1b[D", 0, K(keys::left, 3)},
      {"\x1bOA", 0, K(keys::up, 3)},        {"\x1bOD", 0, K(keys::left, 3)},
      {"\x1b[H", 0, K(keys::home, 3)},      {"\x1b[F", 0, K(keys::end, 3)},
      {"\x1bOH", 0, K(keys::home, 3)},      {"\x1bOF", 0, K(keys::end, 3)},
      {"\x1b[1~", 0, K(keys::home, 4)},     {"\x1b[7~", 0, K(keys::home, 4)},
      {"\x1b[4~", 0, K(keys::end, 4)},      {"\x1b[8~", 0, K(keys::end, 4)},
      {"\x1b[2~", 0, K(keys::ins, 4)},      {"\x1b[3~", 0, K(keys::del, 4)},
      {"\x1b[5~", 0, K(keys::page_up, 4)},  {"\x1b[6~", 0, K(keys::page_down, 4)},
      {"\x1b[Z", 0, K(keys::shift_tab, 3)},
      {"\x1b[Ax", 0, K(keys::up, 3)},       // the rest stays for the next key
  });
}

TEST(KeyDecoder, ModifiedKeysInXtermAndRxvtForms) {
  run_table({
      {"\x1b[1;5D", 0, K(0x7300, 6)},        // Ctrl+Left
      {"\x1b[1;5C", 0, K(0x7400, 6)},        // Ctrl+Right
      {"\x1b[1;5F", 0, K(0x7500, 6)},        // Ctrl+End
      {"\x1b[6;5~", 0, K(0x7600, 6)},        // Ctrl+PgDn
      {"\x1b[1;5H", 0, K(0x7700, 6)},        // Ctrl+Home
      {"\x1b[5;5~", 0, K(0x8400, 6)},        // Ctrl+PgUp
      {"\x1b[1;5A", 0, K(0x8D00, 6)},        // Ctrl+Up
      {"\x1b[1;6D", 0, K(0x7300, 6)},        // Ctrl+Shift+Left: Ctrl wins
      {"\x1b[1;2D", 0, K(keys::left, 6)},    // Shift+Left: the arrow
      {"\x1b[1;3D", 0, K(keys::alt_left, 6)},
      {"\x1bOd", 0, K(0x7300, 3)},           // rxvt Ctrl+Left
      {"\x1bOc", 0, K(0x7400, 3)},           // rxvt Ctrl+Right
      {"\x1b[d", 0, K(keys::left, 3)},       // rxvt Shift+Left
      {"\x1b[7^", 0, K(0x7700, 4)},          // rxvt Ctrl+Home
      {"\x1b[8^", 0, K(0x7500, 4)},          // rxvt Ctrl+End
      {"\x1b[6^", 0, K(0x7600, 4)},          // rxvt Ctrl+PgDn
  });
}

TEST(KeyDecoder, FunctionKeys) {
  run_table({
      {"\x1bOP", 0, K(0x3B00, 3)},           {"\x1bOS", 0, K(0x3E00, 3)},
      {"\x1b[11~", 0, K(0x3B00, 5)},         {"\x1b[14~", 0, K(0x3E00, 5)},
      {"\x1b[15~", 0, K(0x3F00, 5)},         {"\x1b[17~", 0, K(0x4000, 5)},
      {"\x1b[21~", 0, K(0x4400, 5)},         {"\x1b[23~", 0, K(0x8500, 5)},
      {"\x1b[24~", 0, K(0x8600, 5)},         {"\x1b[[A", 0, K(0x3B00, 4)},
      {"\x1b[[E", 0, K(0x3F00, 4)},
      {"\x1b[1;2P", 0, K(0x5400, 6)},        // Shift+F1
      {"\x1b[21;2~", 0, K(0x5D00, 7)},       // Shift+F10
      {"\x1b[24;2~", 0, K(0x8800, 7)},       // Shift+F12
      {"\x1b[1;5Q", 0, K(0x5F00, 6)},        // Ctrl+F2
      {"\x1b[15;5~", 0, K(0x6200, 7)},       // Ctrl+F5
      {"\x1b[23;5~", 0, K(0x8900, 7)},       // Ctrl+F11
      {"\x1b[1;3R", 0, K(0x6A00, 6)},        // Alt+F3
      {"\x1b[24;3~", 0, K(0x8C00, 7)},       // Alt+F12
      {"\x1bO2P", 0, K(0x5400, 4)},          // old xterm Shift+F1
      {"\x1b[11^", 0, K(0x5E00, 5)},         // rxvt Ctrl+F1
      {"\x1b[25~", 0, K(0x5600, 5)},         // rxvt Shift+F3
      {"\x1b[34~", 0, K(0x5D00, 5)},         // rxvt Shift+F10
  });
}

TEST(KeyDecoder, AltWithLettersAndDigits) {
  run_table({
      {"\x1b" "a", 0, K(0x1E00, 2)}, {"\x1b" "A", 0, K(0x1E00, 2)}, {"\x1bz", 0, K(0x2C00, 2)},
      {"\x1bq", 0, K(0x1000, 2)},    {"\x1bm", 0, K(0x3200, 2)},    {"\x1b" "1", 0, K(0x7800, 2)},
      {"\x1b" "9", 0, K(0x8000, 2)}, {"\x1b" "0", 0, K(0x8100, 2)}, {"\x1b-", 0, K(0x8200, 2)},
      {"\x1b=", 0, K(0x8300, 2)},
  });
}

TEST(KeyDecoder, Utf8CharactersBecomeCodePageBytes) {
  run_table({
      {"\xc3\xa9", 0, K(0x0082, 2)},          // é
      {"\xc3\x87", 0, K(0x0080, 2)},          // Ç
      {"\xe2\x96\x91", 0, K(0x00B0, 3)},      // ░
      {"\xe2\x98\xba", 0, K(0x0001, 3)},      // ☺ is byte 1
      {"\xc2\xa0", 0, K(0x00FF, 2)},          // NBSP
      {"\xe2\x82\xac", 0, D(3)},              // € is not in the code page
      {"\xf0\x9f\x98\x80", 0, D(4)},          // nor are emoji
      {"\xc3", 0, incomplete},
      {"\xe2\x96", 10, incomplete},
      {"\xc3", esc_timeout_ms, D(1)},         // cut off: dropped
      {"\xe2\x96", esc_timeout_ms, D(2)},
      {"\x80", 0, D(1)},                      // a lone continuation byte
      {"\xff", 0, D(1)},
      {"\xc0\x80", 0, D(1)},                  // overlong
      {"\xe0\x80\x80", 0, D(1)},              // overlong
      {"\xed\xa0\x80", 0, D(1)},              // surrogate
      {"\xf4\x90\x80\x80", 0, D(1)},          // past U+10FFFF
      {"\xc3" "A", 0, D(1)},                  // the A is kept
  });
}

TEST(KeyDecoder, SequencesThatAreNoKeysAreDroppedWhole) {
  run_table({
      {"\x1b[99~", 0, D(5)},
      {"\x1b[200~", 0, D(6)},                 // bracketed paste marker
      {"\x1b[I", 0, D(3)},                    // focus in
      {"\x1b[?1;2c", 0, D(7)},                // device attributes reply
      {"\x1b[1 q", 0, D(5)},                  // intermediate byte
      {"\x1b[1\r", 0, D(3)},                  // broken off; the CR stays
      {"\x1b[[z", 0, D(4)},
      {"\x1bOz", 0, D(3)},
      // Too long to hold: its head dropped, and the rest after it.
      {"\x1b[" + std::string(40, '1') + "~", 0, {DecodeStatus::drop, 0, 32, SequenceTail::csi}},
  });
}

// What the keyboard thread makes of a stream that arrives in pieces of
// `chunk` bytes, the terminal busy in between and quiet at the end.
std::vector<Key> keys_of_stream(const std::string& bytes, std::size_t chunk) {
  std::vector<Key> out;
  std::string pending;
  SequenceTail tail = SequenceTail::none;
  auto drain = [&](int idle) {
    while (!pending.empty()) {
      const Decoded d = decode_key(pending, idle, nullptr, tail);
      if (d.status == DecodeStatus::incomplete) return;
      tail = d.tail;
      if (d.status == DecodeStatus::key) out.push_back(d.key);
      pending.erase(0, d.length);
    }
  };
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    pending += bytes.substr(at, chunk);
    drain(0);
  }
  drain(esc_timeout_ms);
  return out;
}

// A control sequence of any length is dropped whole, however it arrives:
// none of it is typed, and the keys after it are.
TEST(KeyDecoder, ALongSequenceIsDroppedWholeAndNothingOfItIsTyped) {
  const std::vector<Key> after = {Key('a'), Key('b'), keys::up, Key('c')};
  const std::string next = "ab\x1b[Ac";
  const std::string sequences[] = {
      "\x1b[" + std::string(31, '1') + "~",                 // just short of the head
      "\x1b[" + std::string(40, '1') + "~",
      "\x1b[?" + std::string(5000, '9') + ";1$p",          // parameters, an intermediate
      "\x1b[1" + std::string(200, ' ') + "q",             // intermediates only
      "\x1b[" + std::string(100, ';') + "m",
      "\x1b]0;a title\x07",                                 // OSC strings, both ends
      "\x1b]11;rgb:0000/0000/0000\x1b\\",
      "\x1b]2;" + std::string(3000, 'x') + "\x07",
      "\x1b]52;c;" + std::string(100, 'Q') + "\x1b\\",
  };
  for (const std::string& seq : sequences)
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(256), seq.size() + next.size()})
      EXPECT_EQ(keys_of_stream(seq + next, chunk), after) << seq.size() << " bytes in pieces of " << chunk;
  // Broken off by a control byte, the rest is no longer the sequence's: the
  // Enter is a key.
  EXPECT_EQ(keys_of_stream("\x1b[" + std::string(60, '2') + "\rx", 256), (std::vector<Key>{keys::enter, Key('x')}));
  EXPECT_EQ(keys_of_stream("\x1b]2;" + std::string(60, 't') + "\rx", 256), (std::vector<Key>{keys::enter, Key('x')}));
  // A string broken off by the next sequence: that sequence is a key.
  EXPECT_EQ(keys_of_stream("\x1b]2;" + std::string(60, 't') + "\x1b[Ax", 5), (std::vector<Key>{keys::up, Key('x')}));
  // ESC ] alone, the terminal quiet after it: the Esc key and a bracket,
  // as they were typed.
  EXPECT_EQ(keys_of_stream("\x1b]", 2), (std::vector<Key>{keys::esc, Key(']')}));
}

// A control byte ends an unfinished escape sequence and is not part of it:
// the next key (Enter, or the ESC of the next sequence) is decoded on its
// own instead of being swallowed, so the rest of its sequence never shows
// up as typed characters.
TEST(KeyDecoder, SequenceCutShortLeavesTheNextKeyAlone) {
  run_table({
      {"\x1bO\x1b[A", 0, K(keys::alt_letter('O'), 2)},  // Alt+O, then Up
      {"\x1bO\r", 0, K(keys::alt_letter('O'), 2)},
      {"\x1bO5\x1b[A", 0, D(3)},
      {"\x1bO5\r", 0, D(3)},
      {"\x1b[\x1b[A", 0, D(2)},
      {"\x1b[1;5\x1bOA", 0, D(5)},
      {"\x1b[[\x1b[A", 0, D(3)},
      {"\x1b[[\r", 0, D(3)},
  });
}

// Any byte string is consumed in finite steps, every step within bounds,
// once the terminal has been quiet long enough.
TEST(KeyDecoder, RandomInputAlwaysMakesProgress) {
  std::mt19937 rng(437);
  const char alphabet[] = "\x1b[O;0123456789~^$@ABCDHFPQRSZabcd\xc3\xe2\x96\xa9\x80\xf0\r\t";
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    int len = int(rng() % 12) + 1;
    for (int i = 0; i < len; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
    std::string_view rest = s;
    int steps = 0;
    while (!rest.empty()) {
      Decoded d = decode_key(rest, esc_timeout_ms);
      ASSERT_NE(d.status, DecodeStatus::incomplete);
      ASSERT_GE(d.length, 1u);
      ASSERT_LE(d.length, rest.size());
      rest.remove_prefix(d.length);
      ASSERT_LT(++steps, 100);
    }
  }
}

}  // namespace
}  // namespace splarn::host
