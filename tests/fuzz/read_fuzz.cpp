// Fuzzes the readers: arbitrary bytes as a file, read as lines (checked
// against the byte-at-a-time model at a block size taken from the input,
// counts of a few lines between plain reads), copied to a file with the runs moved whole and without them
// (the two files must be the same, and so must the errors), and read as
// fields until the end.
//
// With Linux line ends the copy must give back the file after its header
// line, byte for byte, unless a line is too long for a string.
//
// Input: byte 0 picks the block size, whether the channel is a character
// device and whether the lines end the Linux way; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/read.hpp"
#include "files/read_reference.hpp"
#include "files/temp_channel.hpp"
#include "files/temp_drive.hpp"
#include "files/transfer.hpp"
#include "files/write.hpp"
#include "host/line_ends.hpp"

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
  // A regular file: the runs of whole lines may be taken from it.
  t.channel().regular_file = !char_device;
  for (std::size_t n = 0; n <= bytes.size() + 1; ++n) {
    bool ref_end = ref.at_end();
    check((at_end(2) == -1) == ref_end);
    // Every few lines, a count of a few lines (runs of the buffered plain
    // lines passed over where they can be): each stretch must end on the
    // model's line, when the model has that many lines to give.
    if (n % 3 == 1) {
      const std::uint64_t k = 1 + n % 7;
      test::ReferenceReader ahead = ref;
      std::vector<std::string> next;
      for (std::uint64_t i = 0; i < k; ++i) {
        auto want = ahead.line();
        if (!want || want->size() > byte_string_limit) break;
        next.push_back(*want);
      }
      if (next.size() == k) {
        ByteString last;
        std::uint64_t seen = 0;
        check(count_lines(2, k, last, LineSteps{}, [&](std::uint64_t lines) {
                seen += lines;
                check(seen <= k && last == next[seen - 1]);
              }) == k);
        check(seen == k);
        ref = ahead;
        continue;
      }
    }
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
    check(code == 0 && got == *want && files.current_channel == nullptr);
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

// The copy as the program runs it (the runs moved first, then the end
// test, the read and the write of one line), into a file: with the runs and
// without them it must write the same bytes and end with the same error.
// The bytes written and the error of the copy (the same both ways).
std::pair<std::string, int> copy_both_ways(const std::string& bytes, std::size_t block) {
  static test::TempDrive drive;
  drive.write("src", bytes);
  std::string out[2];
  int code[2];
  for (int runs = 0; runs < 2; ++runs) {
    use_line_runs(runs == 1);
    ByteString line;
    code[runs] = code_of([&] {
      open_channel("src", 2, OpenMode::input);
      Channel& in = *find_channel(2);
      in.buffer_size = std::uint32_t(block);
      in.buffer.assign(block, 0);
      open_channel("out", 3, OpenMode::output);
      write_line(3, "header");
      copy_lines(2, 3, to_the_end, line, LineSteps{});
      close_channels();
    });
    test::reset_channels();
    out[runs] = drive.read("out");
  }
  use_line_runs(true);
  check(code[0] == code[1] && out[0] == out[1]);
  return {out[0], code[0]};
}

void linux_round_trip(const std::string& bytes, std::size_t block) {
  host::set_line_ends(host::LineEnds::lf);
  const auto [out, code] = copy_both_ways(bytes, block);
  host::set_line_ends(host::LineEnds::crlf);
  if (code == 0) check(out == "header\n" + bytes);
  else check(code == err::out_of_string_space);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::size_t block = (pick & 0x3F) == 0x3F ? read_block_size : 1 + (pick & 0x3F);
  const bool char_device = (pick & 0xC0) == 0xC0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((pick & 0xC0) == 0x40) {
    linux_round_trip(bytes, block);
    return 0;
  }
  lines_against_model(bytes, block, char_device);
  copy_both_ways(bytes, block);
  fields_until_end(bytes, block, false);
  return 0;
}
