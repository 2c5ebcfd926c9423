// A read channel over a temporary host file, built directly in the channel
// table, so that the read steps can be tried with any block size (a tiny
// block puts the refill boundary anywhere in a line).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "files/channel.hpp"

namespace splarn::test {

class TempChannel {
 public:
  explicit TempChannel(std::string_view bytes, std::size_t block = read_block_size,
                       ChannelNumber number = 2, bool char_device = false) {
    char tmpl[] = "/tmp/splarn-read-XXXXXX";
    int wfd = ::mkstemp(tmpl);
    path_ = tmpl;
    write_all(wfd, bytes);
    ::close(wfd);
    fd_ = ::open(path_.c_str(), O_RDONLY);
    auto ch = std::make_unique<Channel>();
    ch->number = number;
    ch->mode = OpenMode::input;
    ch->handle = fd_;
    ch->char_device = char_device;
    ch->buffer_size = std::uint32_t(char_device ? 1 : block);
    ch->buffer.resize(ch->buffer_size);
    ch_ = ch.get();
    files.channel_table.push_back(std::move(ch));
  }
  ~TempChannel() {
    if (files.current_channel == ch_) files.current_channel = nullptr;
    std::erase_if(files.channel_table, [&](const auto& p) { return p.get() == ch_; });
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  TempChannel(const TempChannel&) = delete;
  TempChannel& operator=(const TempChannel&) = delete;

  Channel& channel() { return *ch_; }
  ChannelNumber number() const { return ch_->number; }
  void select() { files.current_channel = ch_; }
  // Where the host file stands: how far the channel has asked the host.
  off_t host_offset() const { return ::lseek(fd_, 0, SEEK_CUR); }
  // Adds bytes at the end of the file behind the channel's back.
  void append(std::string_view bytes) {
    int wfd = ::open(path_.c_str(), O_WRONLY | O_APPEND);
    write_all(wfd, bytes);
    ::close(wfd);
  }

 private:
  static void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n <= 0) std::abort();
      bytes.remove_prefix(std::size_t(n));
    }
  }
  std::string path_;
  int fd_ = -1;
  Channel* ch_ = nullptr;
};

}  // namespace splarn::test
