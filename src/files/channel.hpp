// The channel table: numbered channels bound to open files and devices.
//
// Invariants: at most one channel per number (1..255); current_channel is
// either null or an open channel, and lives for one read or print step.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/error.hpp"

namespace splarn {

using ChannelNumber = std::int16_t;
constexpr std::uint32_t write_block_size = 512;
constexpr std::uint32_t read_block_size = 65536;
enum class OpenMode : std::uint8_t { input = 1, output = 2 };
enum class DeviceKind : std::uint8_t { disk, kybd, scrn, cons, com1, com2, lpt1, lpt2, lpt3, pipe };

struct Channel {
  ChannelNumber number = 0;
  OpenMode mode = OpenMode::input;
  int handle = -1;
  DeviceKind device = DeviceKind::disk;
  std::uint8_t width = 255;
  bool more_input = true;
  bool truncate_pending = false;
  bool char_device = false;
  // 512 for a disk file written (one host write per block), 1 for a
  // character device opened through an ordinary name.  A disk file read is
  // filled from the host in read_block_size pieces: what a read returns does
  // not depend on it.
  std::uint32_t buffer_size = 512;
  std::uint32_t fill = 0;
  std::uint32_t next = 0;
  std::uint8_t column = 0;
  std::vector<std::uint8_t> buffer;
  ByteString full_name;
};

// The one channel table of the run.
extern std::vector<std::unique_ptr<Channel>> channel_table;
extern Channel* current_channel;

ChannelNumber free_channel();
void open_channel(const ByteString& name, ChannelNumber number, OpenMode mode);
// Empty list: close every channel.
void close_channels(const std::vector<ChannelNumber>& numbers = {});
void select_input(ChannelNumber number);
void select_output(ChannelNumber number);

ByteString normalize_file_name(const ByteString& name);

}  // namespace splarn
