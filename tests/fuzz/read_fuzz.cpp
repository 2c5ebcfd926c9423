// Fuzzes the readers: arbitrary bytes as a file, read as lines (checked
// against the byte-at-a-time model at a block size taken from the input)
// and as fields until the end.
//
// Input: byte 0 picks the block size and whether the channel is a
// character device; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/read.hpp"
#include "files/read_reference.hpp"
#include "files/temp_channel.hpp"

using namespace splarn;

namespace {

int code_of(auto&& f) {
  try {
    f();
  } catch (const RunTimeError& e) {
    return e.code;
  }
  return 0;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void lines_against_model(const std::string& bytes, std::size_t block, bool char_device) {
  test::ReferenceReader ref(bytes, char_device);
  test::TempChannel t(bytes, block, 2, char_device);
  for (std::size_t n = 0; n <= bytes.size() + 1; ++n) {
    bool ref_end = ref.at_end();
    check((at_end(2) == -1) == ref_end);
    auto want = ref.line();
    std::string got;
    t.select();
    int code = code_of([&] { read_line(got); });
    if (!want) {
      check(code == err::input_past_end);
      return;
    }
    if (want->size() > byte_string_limit) {
      check(code == err::out_of_string_space);
      return;
    }
    check(code == 0 && got == *want && current_channel == nullptr);
  }
  check(false);  // every line read consumes at least one byte
}

void fields_until_end(const std::string& bytes, std::size_t block, bool char_device) {
  test::TempChannel t(bytes, block, 1, char_device);
  for (std::size_t n = 0; n <= bytes.size() + 1; ++n) {
    bool end = at_end(1) == -1;
    std::string got;
    t.select();
    int code = code_of([&] { read_field(got); });
    end_input();
    if (end) check(code == err::input_past_end);
    if (code == err::input_past_end) {
      check(at_end(1) == -1);
      return;
    }
    if (code == err::out_of_string_space) return;
    check(code == 0 && got.size() <= byte_string_limit);
  }
  check(false);  // every field read consumes at least one byte
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::size_t block = (pick & 0x3F) == 0x3F ? read_block_size : 1 + (pick & 0x3F);
  const bool char_device = (pick & 0xC0) == 0xC0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  lines_against_model(bytes, block, char_device);
  fields_until_end(bytes, block, false);
  return 0;
}
