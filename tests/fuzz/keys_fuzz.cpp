// Fuzzes the key decoder over arbitrary terminal byte streams.
//
// Every answer is well formed: a key or a drop takes 1 to all of the
// pending bytes, "incomplete" takes none and never comes once the terminal
// has been quiet for the Esc time-out.  A decision made while bytes still
// arrive stands whatever bytes follow, and the bytes a key took decode to
// the same key on their own once the terminal is quiet (a lone ESC needs
// the quiet or a next byte; a drop may have needed the byte after it).  Time only settles what is unfinished: an answer given
// while the terminal is busy stays the same once it is quiet.  A control
// byte is never taken inside a sequence (only ESC followed by Backspace is
// one key, and a string ends with its terminator), so the next key's ESC or
// an Enter is never swallowed.  The keys do not depend on how the
// stream arrives: all at once, one byte at a time, or in chunks cut where
// the input says give the same keys as the keyboard thread would see them;
// and cut into pieces at the ends of the keys decoded from the whole (each
// piece followed by the time-out), the pieces give the same keys too.
//
// A stream is decoded as the keyboard thread does it, each answer's tail
// (a sequence too long to hold, whose rest is dropped as it comes) handed
// to the next.
//
// The input is the byte stream; its last byte (when there are two or more)
// also seeds the chunk sizes and the cuts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace splarn;
using namespace splarn::host;

namespace {

// One answer, checked for its form.
Decoded decode_checked(std::string_view pending, int idle_ms, SequenceTail tail = SequenceTail::none) {
  const Decoded d = decode_key(pending, idle_ms, nullptr, tail);
  if (pending.empty()) {
    FUZZ_CHECK(d.status == DecodeStatus::incomplete);
    return d;
  }
  switch (d.status) {
    case DecodeStatus::incomplete:
      FUZZ_CHECK(d.length == 0 && d.key == 0 && idle_ms < esc_timeout_ms);
      break;
    case DecodeStatus::drop:
      FUZZ_CHECK(d.key == 0);
      [[fallthrough]];
    case DecodeStatus::key:
      FUZZ_CHECK(d.length >= 1 && d.length <= pending.size());
      for (std::size_t i = 1; i < d.length; ++i) {
        const std::uint8_t b = std::uint8_t(pending[i]);
        const bool alt_backspace = i == 1 && d.length == 2 && (b == 0x08 || b == 0x7F);
        // A string's own end: BEL, CAN or SUB last, or ESC \ last.
        const bool string_end = d.status == DecodeStatus::drop &&
                                ((i + 1 == d.length && (b == 0x07 || b == 0x18 || b == 0x1A)) ||
                                 (i + 2 == d.length && b == 0x1B && pending[i + 1] == '\\'));
        FUZZ_CHECK(!(b < 0x20 || b == 0x7F) || alt_backspace || string_end);
      }
      break;
  }
  return d;
}

// Decodes as the keyboard thread does: bytes arrive in the given chunks;
// after each chunk everything decodable now is decoded with the terminal
// busy (idle 0); at the end of the stream the terminal goes quiet and what
// is left is resolved.  `ends`, when given, receives the stream position
// after each key decided while the bytes were still arriving (a drop may
// have been decided by the byte after it, and what the quiet settles by the
// bytes after it, so their ends are no places to cut).
std::vector<Key> decode_stream(std::string_view bytes, const std::vector<std::size_t>& chunks,
                               std::vector<std::size_t>* ends = nullptr) {
  std::vector<Key> keys;
  std::size_t done = 0;
  std::string pending;
  std::size_t at = 0;
  SequenceTail tail = SequenceTail::none;
  auto drain = [&](int idle) {
    for (std::size_t guard = 0; !pending.empty(); ++guard) {
      FUZZ_CHECK(guard <= bytes.size());
      const Decoded d = decode_checked(pending, idle, tail);
      if (d.status == DecodeStatus::incomplete) return;
      // Only a drop leaves the bytes after it inside a sequence.
      FUZZ_CHECK(d.tail == SequenceTail::none || d.status == DecodeStatus::drop);
      tail = d.tail;
      if (d.status == DecodeStatus::key) keys.push_back(d.key);
      pending.erase(0, d.length);
      done += d.length;
      if (ends && idle == 0 && d.status == DecodeStatus::key) ends->push_back(done);
    }
  };
  for (std::size_t n : chunks) {
    if (at >= bytes.size()) break;
    pending.append(bytes.substr(at, n));
    at += n;
    drain(0);
  }
  if (at < bytes.size()) pending.append(bytes.substr(at));
  drain(0);
  drain(esc_timeout_ms);
  FUZZ_CHECK(pending.empty());  // once quiet, everything is decided
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // A decision made while bytes arrive stands whatever follows; a key's
  // bytes alone give that key once the terminal is quiet; an unfinished
  // sequence is unfinished in every shorter prefix too.
  const std::string twice = std::string(bytes) + std::string(bytes);
  for (std::size_t start = 0; start < bytes.size(); ++start) {
    const std::string_view rest = bytes.substr(start);
    const std::string_view extended = std::string_view(twice).substr(start);  // rest, then more
    for (int idle : {0, esc_timeout_ms}) {
      const Decoded d = decode_checked(rest, idle);
      if (d.status == DecodeStatus::incomplete) {
        for (std::size_t k = 1; k < rest.size(); ++k)
          FUZZ_CHECK(decode_checked(rest.substr(0, k), idle).status == DecodeStatus::incomplete);
        continue;
      }
      // (A decision made once the terminal was quiet is never looked at
      // again with later bytes: they arrive after it.)
      if (idle == 0) FUZZ_CHECK(decode_checked(extended, idle) == d);
      if (d.status == DecodeStatus::key) {
        FUZZ_CHECK(decode_checked(rest.substr(0, d.length), esc_timeout_ms) == d);
        const Decoded taken = decode_checked(rest.substr(0, d.length), idle);
        FUZZ_CHECK(taken == d || taken.status == DecodeStatus::incomplete);
      }
      if (idle == 0) FUZZ_CHECK(decode_checked(rest, esc_timeout_ms) == d);
    }
  }

  std::vector<std::size_t> ends;
  const std::vector<Key> whole = decode_stream(bytes, {bytes.size()}, &ends);
  FUZZ_CHECK(decode_stream(bytes, std::vector<std::size_t>(bytes.size(), 1)) == whole);
  if (size < 2) return 0;

  std::uint32_t seed = data[size - 1] * 2654435761u + std::uint32_t(size);
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::vector<std::size_t> chunks;
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 1 + next() % 7);
    chunks.push_back(n);
    left -= n;
  }
  FUZZ_CHECK(decode_stream(bytes, chunks) == whole);

  // Pieces cut at some of the ends of the keys, each decoded as a stream of
  // its own that ends with the terminal quiet.
  std::vector<Key> joined;
  std::size_t from = 0;
  for (std::size_t end : ends) {
    if (end != bytes.size() && next() % 3 != 0) continue;
    const std::string_view piece = bytes.substr(from, end - from);
    const std::vector<Key> k = decode_stream(piece, {piece.size()});
    joined.insert(joined.end(), k.begin(), k.end());
    from = end;
  }
  if (from < bytes.size()) {
    const std::vector<Key> k = decode_stream(bytes.substr(from), {bytes.size() - from});
    joined.insert(joined.end(), k.begin(), k.end());
  }
  FUZZ_CHECK(joined == whole);
  return 0;
}
