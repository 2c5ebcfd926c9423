// The channel table: numbered channels bound to open files and devices,
// and the rest of the files floor's state (FilesState below).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ascii.hpp"
#include "host/drives.hpp"
#include "host/file_move.hpp"
#include "host/serial.hpp"
#include "host/write_behind.hpp"
#include "runtime/error.hpp"
#include "runtime/failure.hpp"

namespace splarn {

using ChannelNumber = std::int16_t;
constexpr std::uint32_t write_block_size = 512;
constexpr std::uint32_t read_block_size = 1 << 20;
enum class OpenMode : std::uint8_t { input = 1, output = 2 };
enum class DeviceKind : std::uint8_t { disk, kybd, scrn, cons, com1, com2, lpt1, lpt2, lpt3, pipe };
// How one line of a text file ends.  Under the program's own rules every
// line is written with CR LF; with Linux line ends (host/line_ends.hpp) a
// line read keeps the end it had, and a file's last line may have none.
enum class LineEnd : std::uint8_t { crlf, lf, none };

struct Channel {
  ChannelNumber number = 0;
  OpenMode mode = OpenMode::input;
  int handle = -1;
  DeviceKind device = DeviceKind::disk;
  std::uint8_t width = 255;
  bool more_input = true;
  bool truncate_pending = false;
  bool char_device = false;
  // The operating-system name CON: reads take keys, writes are direct
  // console output; there is no host handle (handle -1).
  bool console_device = false;
  // The host handle is a regular file (not a pipe, a socket or a device):
  // whole lines may then move between two such files a buffer at a time.
  bool regular_file = false;
  // write_block_size for a disk file written (one host write per block),
  // read_block_size for a disk file read (what a read returns does not
  // depend on it), 1 for a character device opened through an ordinary name,
  // 0 for the named devices (no buffer).  buffer.size() == buffer_size.
  std::uint32_t buffer_size = 512;
  std::uint32_t fill = 0;
  std::uint32_t next = 0;
  // A disk file read: the host file's offset just after buffer[fill - 1]
  // (the bytes read so far), so buffer[i] came from read_position - fill + i.
  std::uint64_t read_position = 0;
  std::uint8_t column = 0;
  std::vector<std::uint8_t> buffer;
  ByteString full_name;
  // An output disk file's lines as the last-resort end of the run would
  // write them (kept while the channel is open on a file or pipe).
  host::UnsavedLines unsaved;
  // The host file behind a disk channel ("" for the devices), for the
  // diagnostic after a failure.
  std::string host_path;
  // The line last read from a disk file was its text and CR LF, nothing
  // dropped and nothing else in it: a copy could have moved its bytes as
  // they stand.
  bool last_line_plain = false;
  // A line feed without a carriage return before it was read from it.
  bool lone_line_feed = false;
  // Output, Linux line ends: the last line written had no line end (it was
  // the last line of what it was read from); the next line written to the
  // channel gives it a line feed first.
  bool open_line = false;
  // A named device read: the byte read last, which a byte given back
  // (unread_byte) returns once more.
  std::uint8_t device_last = 0;
  // A key read (KYBD:, CON): the scan code of a key without a character,
  // handed out by the next read after its 0; -1 for none.
  int pending_scan = -1;
  // A serial port (COM1:, COM2:): the options it was opened with (line
  // feeds, handshake time-outs for each print).
  host::SerialSettings serial;
};

// The copying plan that a count of a whole source leaves for the copies
// that read it again (transfer.cpp says how it is made and used).
struct Checkpoint {
  std::uint64_t line = 0, offset = 0;  // after `line` lines, `offset` bytes
  bool plain = false;                  // every line since the checkpoint before is plain
};

struct CopyPlan {
  // While counting.
  bool counting = false;
  ChannelNumber counted = 0;
  std::uint64_t spacing = 0, next_line = 0;
  bool plain_since = true;
  // Once counted.
  bool ready = false;
  std::optional<host::FileIdentity> source;
  std::vector<Checkpoint> points;
  // While copying: the channel that reads the source again, where it
  // stands in lines and bytes.
  ChannelNumber reader = 0;
  std::uint64_t reader_line = 0, reader_offset = 0;
  bool reader_known = false;
};

// Everything the files floor keeps between two service calls, in one object
// owned by channel.cpp (read.cpp and transfer.cpp keep their parts in it).
// Invariants:
// - channel_table holds one Channel per open channel, at most one per
//   number 1..255 and at most one per serial port, in no meaningful order;
//   a channel leaves it only through release_channel, which closes its
//   host handle.
// - current_channel is null or points into the table; set by a selection,
//   cleared at the end of the read or print step that follows it.
// - job_files only grows during a run: every regular file a disk channel
//   has held, by identity.
// - gathered_line is the line read_line is putting together (empty between
//   reads); last_line_end the end of the line it last returned.
// - line_runs: whether copies and counts take runs of whole lines (tests
//   turn it off to compare with the plain way); copy_plan_on, its spacing
//   and piece the same for the copying plan (use_copy_plan).
// - copy_plan is the plan of the last count of a whole source (transfer.cpp).
struct FilesState {
  std::vector<std::unique_ptr<Channel>> channel_table;
  Channel* current_channel = nullptr;
  std::vector<host::FileId> job_files;
  ByteString gathered_line;
  LineEnd last_line_end = LineEnd::crlf;
  bool line_runs = true;
  bool copy_plan_on = true;
  std::uint64_t copy_plan_spacing = 1 << 14;          // lines between checkpoints at first
  std::size_t copy_plan_piece = std::size_t(4) << 20;  // the most one move takes between statements
  CopyPlan copy_plan;
};

// The files floor's state of the run.
extern FilesState files;

// The files floor as at the start of a run: every channel released (host
// handles closed, nothing flushed: close_channels first for that), nothing
// of the run before remembered.
void reset_files();

ChannelNumber free_channel();
void open_channel(const ByteString& name, ChannelNumber number, OpenMode mode);
// Empty list: close every channel.
void close_channels(const std::vector<ChannelNumber>& numbers = {});
void select_input(ChannelNumber number);
void select_output(ChannelNumber number);

ByteString normalize_file_name(const ByteString& name);

// The full name and, byte for byte beside it, the same name in the letter
// case as typed (the spelling a created file takes).
struct NormalizedName {
  ByteString full;
  ByteString typed;
};
NormalizedName normalize_name(const ByteString& name);

// The operating system's own device names (last component CON, AUX, PRN,
// NUL, COM1..COM4, LPT1..LPT3, any extension, any directory).  AUX is COM1
// and PRN is LPT1.
enum class OsDevice { none, con, nul, com, lpt };
struct OsDeviceName {
  OsDevice kind = OsDevice::none;
  int number = 0;  // the port, 1..4 for com and 1..3 for lpt; else 0
};
OsDeviceName os_device_of(const ByteString& full_name);

// Whether a disk channel (a file opened by its name, in either mode) holds
// the host file at `host_path`.
bool disk_channel_holds(const std::string& host_path);
// A printer or port whose host path is a regular file is that file: opening
// it for output while a disk channel holds the file is "File already open".
void refuse_device_on_held_file(const std::string& host_path);
// Whether printer n (1..3) is set to a regular file that a disk channel
// holds or has held in this run: printer echo must not be sent into it (it
// would change a file under the job, or after the job closed it).
bool printer_file_of_job(int n);
// The open channel with that number, or null.
Channel* find_channel(ChannelNumber number);
// Closes the handle (errors ignored) and releases the channel: its number is
// free again, current_channel is cleared if it was this one.  `ch` is gone
// afterwards.
void release_channel(Channel& ch);
// The host read behind a disk-kind channel (device == disk): up to n bytes
// from its handle, or keys for CON.  Returns the count (0 at the end of the
// data) or -1 with `err`.
long channel_read(Channel& ch, void* buf, std::size_t n, host::DosError& err);

// The host's file services where they would have to wait, waited for with
// the flow's wait (runtime/wait.hpp: the watcher heard, the screen drawn,
// the gathered blocks out first):
// - an open that says not_ready (a named pipe without a reader) is tried
//   again every wait_step_ms; a named pipe opened for reading is waited for
//   until a writer wrote or went.  -1 with `e` when it failed, io_error when
//   the wait was given up (the end of the run or a break during the end).
int open_waiting(const std::function<int(host::DosError&)>& open, bool reading, host::DosError& e);
// - a write to a pipe or device that takes nothing for now waits until it
//   takes more.  As host::file_write; a wait given up leaves the count
//   short with `e` none.
long write_waiting(int handle, const void* p, std::size_t n, host::DosError& e);

// A host read or write on a channel refused with `e`: "Device I/O error" on
// a character device or for a host I/O error, "Path/File access error" for
// anything else.  The channel stays open.
[[noreturn]] void raise_transfer_failure(const Channel& ch, host::DosError e);

// The line end of a line written without one read with it (the header, a
// line from a named device): CR LF, or LF with Linux line ends.
LineEnd standard_line_end();

// Notes the channel as the file of the failure about to be raised.
void note_channel_failure(const Channel& ch, FailureNote::Step step);
// Marks a line feed read without a carriage return before it (once per
// channel: the first such file of the run is kept for the warning).
inline void mark_lone_line_feed(Channel& ch) {
  if (ch.lone_line_feed) return;
  ch.lone_line_feed = true;
  note_lone_line_feeds(ch.full_name, ch.host_path);
}

// The fit rule of a print step: on a channel with a width (not 255), a text
// of `length` bytes that does not fit on what is left of the line gets a
// line end of its own first.  A text of 256 bytes or more never fits.
inline bool needs_own_line(const Channel& ch, std::size_t length) {
  if (ch.width == 255 || ch.column == 0) return false;
  return length >= 256 || long(length) > long(ch.width) - long(ch.column);
}

// The column after one byte written: CR goes back to 0, a byte from 20h up
// moves it on, the other control bytes leave it.
inline void advance_column(Channel& ch, std::uint8_t b) {
  if (b == ascii::cr) ch.column = 0;
  else if (b >= 0x20) ch.column = std::uint8_t(ch.column + 1);
}

}  // namespace splarn
