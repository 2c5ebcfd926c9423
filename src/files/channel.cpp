// The channel table: open, close and selection of numbered channels.
//
// State: the files floor's one object, `files` (its invariants are listed
// with FilesState in channel.hpp), lives here; reset_files is its one reset.
//
// Opening is done in a fixed order of steps, and the first step that fails
// decides the error: the name (empty, device, normalised), the number, the
// number in use, then the device's or the disk file's own open.  Nothing is
// kept from a failed open.
#include "files/channel.hpp"

#include <poll.h>

#include <algorithm>
#include <new>
#include <optional>

#include "console/console.hpp"
#include "files/devices.hpp"
#include "files/write.hpp"
#include "host/dos_file.hpp"
#include "host/io.hpp"
#include "host/keyboard.hpp"
#include "host/line_ends.hpp"
#include "host/printer.hpp"
#include "host/serial.hpp"
#include "host/write_behind.hpp"
#include "runtime/break.hpp"
#include "runtime/wait.hpp"

namespace splarn {

FilesState files;

namespace {

using host::DosError;

bool valid_number(ChannelNumber n) { return n >= 1 && n <= 255; }

// Full names compare byte for byte, slash and backslash counting as one.
bool same_full_name(const ByteString& a, const ByteString& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '/' ? '\\' : a[i];
    char y = b[i] == '/' ? '\\' : b[i];
    if (x != y) return false;
  }
  return true;
}

// The outcome of the host's open turned into the error of the mode.
[[noreturn]] void raise_open_error(DosError e, OpenMode mode) {
  switch (e) {
    case DosError::path_not_found: raise_error(err::path_not_found);
    case DosError::access_denied: raise_error(err::path_file_access_error);
    case DosError::sharing_violation: raise_error(err::permission_denied);
    default:
      raise_error(mode == OpenMode::input ? err::file_not_found : err::too_many_files);
  }
}

[[noreturn]] void raise_create_error(DosError e) {
  switch (e) {
    case DosError::access_denied: raise_error(err::path_file_access_error);
    case DosError::file_not_found: raise_error(err::file_not_found);
    default: raise_error(err::too_many_files);
  }
}

}  // namespace

bool disk_channel_holds(const std::string& host_path) {
  for (const auto& c : files.channel_table)
    if (c->device == DeviceKind::disk && !c->char_device && c->handle >= 0 &&
        host::same_host_file(c->handle, host_path))
      return true;
  return false;
}

void refuse_device_on_held_file(const std::string& host_path) {
  if (host::is_regular_file(host_path) && disk_channel_holds(host_path)) raise_error(err::file_already_open);
}

bool printer_file_of_job(int n) {
  const std::optional<std::string> path = host::printer_path(n);
  if (!path || !host::is_regular_file(*path)) return false;
  if (disk_channel_holds(*path)) return true;
  const std::optional<host::FileId> id = host::file_id(*path);
  return id && std::find(files.job_files.begin(), files.job_files.end(), *id) != files.job_files.end();
}

void reset_files() {
  while (!files.channel_table.empty()) release_channel(*files.channel_table.back());
  files = FilesState{};
}

namespace {

// A device name that could not be opened.  These are opened like any file,
// so no free handle is the open table's failure; anything else means the
// device is not there.
[[noreturn]] void raise_device_open_error(DosError e, OpenMode mode) {
  if (e == DosError::too_many_files) raise_open_error(e, mode);
  raise_error(err::device_unavailable);
}

// Opens one of the operating system's device names; the handle, or -1 for
// CON (which has none).
int open_os_device(Channel& ch, OsDeviceName os, OpenMode mode) {
  const bool output = mode == OpenMode::output;
  DosError e = DosError::none;
  if (os.kind == OsDevice::con) {
    ch.console_device = true;
    return -1;
  }
  if (os.kind == OsDevice::nul) {
    int fd = host::file_open("/dev/null", output, e);
    if (fd < 0) raise_device_open_error(e, mode);
    return fd;
  }
  if (os.kind == OsDevice::lpt) {
    const int n = os.number;
    const std::optional<std::string> path = host::printer_path(n);
    if (!path) raise_error(err::device_unavailable);
    if (output) refuse_device_on_held_file(*path);
    // A printer gives nothing to read.
    int fd = output ? open_waiting([n](DosError& pe) { return host::printer_open(n, pe); }, false, e)
                    : host::file_open("/dev/null", false, e);
    if (fd < 0) raise_device_open_error(e, mode);
    return fd;
  }
  const int port = os.number;  // OsDevice::com
  const std::string path = host::serial_device_path(port);
  if (output) refuse_device_on_held_file(path);
  int fd = open_waiting([&](DosError& fe) { return host::file_open(path, output, fe); }, !output, e);
  if (fd < 0) raise_device_open_error(e, mode);
  return fd;
}

// Whether a channel of this run has the host file open (by any name, or as
// a printer or port set to it).
bool held_by_this_run(const std::string& host_path) {
  for (const auto& c : files.channel_table)
    if (c->handle >= 0 && host::same_host_file(c->handle, host_path)) return true;
  return false;
}

void open_disk(Channel& ch, const NormalizedName& name, OpenMode mode) {
  const bool output = mode == OpenMode::output;
  ch.full_name = name.full;
  if (output) {
    for (const auto& c : files.channel_table)
      if (c->device == DeviceKind::disk && same_full_name(c->full_name, name.full))
        raise_error(err::file_already_open);
  }

  int fd = -1;
  const OsDeviceName os = os_device_of(name.full);
  if (os.kind != OsDevice::none) {
    fd = open_os_device(ch, os, mode);
    ch.char_device = true;
  } else {
    host::Resolved r = host::resolve(name.full, name.typed);
    // A directory that may be written but not listed: a new file needs no
    // listing, so the host is asked to create it by its typed spelling.
    if (output && r.unlisted) r.error = DosError::none;
    ch.host_path = !r.host_path.empty() ? r.host_path : r.looked_for;
    if (r.error == DosError::file_not_found && !output) raise_error(err::file_not_found);
    if (r.error != DosError::none && r.error != DosError::file_not_found) raise_open_error(r.error, mode);
    if (r.exists && host::is_program_terminal(r.host_path)) {
      // The program's own terminal by a host name (/dev/tty, its /dev/pts
      // device, a link to it) is the console, CON: read through the
      // channel, it would take the bytes the keyboard thread reads, and
      // Ctrl+C would never be heard.
      ch.console_device = true;
      ch.char_device = true;
    } else {
      if (r.exists && console.printer_echo) {
        // While printer echo is on, LPT1's file is open to the echo: the job
        // must neither read what the echo adds nor write under it.
        const std::optional<std::string> printer = host::printer_path(1);
        if (printer && host::is_regular_file(*printer) && host::file_id(*printer) == host::file_id(r.host_path))
          raise_error(err::file_already_open);
      }
      if (output && r.exists && host::is_regular_file(r.host_path)) {
        // Another name may reach the same host file (a link, another
        // spelling, a printer or port set to that file): writing over a
        // file open on another channel would destroy what that channel
        // reads or writes.
        for (const auto& c : files.channel_table)
          if (c->handle >= 0 && host::same_host_file(c->handle, r.host_path)) raise_error(err::file_already_open);
      }
      DosError e = DosError::file_not_found;
      auto open_it = [&](DosError& fe) { return host::file_open(r.host_path, output, fe); };
      if (r.exists) fd = open_waiting(open_it, !output, e);
      if (fd < 0) {
        if (!(output && e == DosError::file_not_found)) raise_open_error(e, mode);
        if (r.error == DosError::file_not_found) raise_create_error(DosError::file_not_found);
        DosError ce = DosError::none;
        int made = host::file_create(r.host_path, ce);
        if (made < 0) raise_create_error(ce);
        host::file_close(made);
        fd = open_waiting(open_it, false, e);
        if (fd < 0) raise_open_error(e, mode);
      }
      ch.char_device = host::file_is_char_device(fd);
      if (!ch.char_device && host::file_is_regular(fd) && !held_by_this_run(r.host_path)) {
        // Another run must not write this file while this one uses it, nor
        // read it while this one writes it.  This run's own channels on one
        // file are the duplicate check's to judge, not the lock's.
        const DosError le = host::file_lock(fd, output);
        if (le != DosError::none) {
          host::file_close(fd);
          raise_open_error(le, mode);
        }
      }
    }
  }

  ch.handle = fd;
  auto drop = [&] {
    if (ch.handle >= 0) host::file_close(ch.handle);
    ch.handle = -1;
  };
  if (ch.char_device && fd >= 0 && host::file_set_raw(fd) != DosError::none) {
    drop();
    raise_error(err::device_io_error);
  }
  ch.buffer_size = ch.char_device ? 1 : output ? write_block_size : read_block_size;
  try {
    ch.buffer.assign(ch.buffer_size, 0);
  } catch (const std::bad_alloc&) {
    drop();
    raise_error(err::out_of_memory);
  }
  ch.truncate_pending = output && !ch.char_device;
  ch.regular_file = fd >= 0 && !ch.char_device && host::file_is_regular(fd);
  if (ch.regular_file) {
    if (const std::optional<host::FileId> id = host::file_id(fd))
      if (std::find(files.job_files.begin(), files.job_files.end(), *id) == files.job_files.end()) files.job_files.push_back(*id);
  }
  if (output && !ch.char_device && fd >= 0) {
    ch.unsaved.handle = fd;
    ch.unsaved.buffer = ch.buffer.data();
    ch.unsaved.regular_file = ch.regular_file;
  }
}

// Closes one channel: flush, close the handle, release.  The channel is
// released whatever fails; then the first error is raised.
void close_channel(Channel& ch) {
  const ChannelNumber number = ch.number;
  if (ch.device == DeviceKind::disk && ch.mode == OpenMode::output && !ch.char_device) {
    try {
      flush_channel(ch);
    } catch (...) {
      if (Channel* still = find_channel(number)) release_channel(*still);
      throw;
    }
  }
  std::uint16_t code = 0;
  host::forget_unsaved(ch.unsaved);
  if (ch.device != DeviceKind::disk) {
    code = close_device(ch);
  } else if (ch.handle >= 0) {
    DosError e = host::file_close(ch.handle);
    if (e == DosError::disk_full) code = err::disk_full;
    else if (e != DosError::none) code = err::device_io_error;
  }
  if (code) note_channel_failure(ch, FailureNote::Step::close);
  ch.handle = -1;
  release_channel(ch);
  if (code) raise_error(code);
}

}  // namespace

Channel* find_channel(ChannelNumber number) {
  for (const auto& c : files.channel_table)
    if (c->number == number) return c.get();
  return nullptr;
}

void release_channel(Channel& ch) {
  if (files.current_channel == &ch) files.current_channel = nullptr;
  host::forget_unsaved(ch.unsaved);
  if (ch.handle >= 0) {
    if (ch.device == DeviceKind::disk) host::file_close(ch.handle);
    else close_device(ch);
    ch.handle = -1;
  }
  auto it = std::find_if(files.channel_table.begin(), files.channel_table.end(),
                         [&](const auto& c) { return c.get() == &ch; });
  if (it != files.channel_table.end()) files.channel_table.erase(it);
}

ChannelNumber free_channel() {
  for (ChannelNumber n = 1;; ++n)
    if (!find_channel(n)) return n;
}

void open_channel(const ByteString& name, ChannelNumber number, OpenMode mode) {
  // Blocks gathered for writing are in their file before any other file is
  // opened or created (and their failure is raised first).
  settle_writes();
  host::clear_last_host_errno();
  FailureNote note;
  note.step = FailureNote::Step::open;
  note.typed = name;
  note.output = mode == OpenMode::output;
  std::unique_ptr<Channel> ch;
  try {
    if (name.empty()) raise_error(err::bad_file_name_or_number);
    std::optional<DeviceKind> device = device_name_kind(name);
    NormalizedName normal;
    if (!device) normal = normalize_name(name);
    note.full_name = device ? name : normal.full;
    if (!valid_number(number)) raise_error(err::bad_file_name_or_number);
    if (find_channel(number)) raise_error(err::file_already_open);

    ch = std::make_unique<Channel>();
    ch->number = number;
    ch->mode = mode;
    ch->width = 255;
    ch->more_input = true;
    ch->next = ch->fill = 0;
    ch->column = 0;
    if (device) {
      ch->device = *device;
      ch->full_name = name;
      ch->buffer_size = 0;
      open_device(*ch);
    } else {
      open_disk(*ch, normal, mode);
    }
  } catch (const RunTimeError&) {
    if (ch) note.host_path = ch->host_path;
    note.host_errno = host::last_host_errno();
    note_failure(note);
    throw;
  }
  files.channel_table.push_back(std::move(ch));
  Channel& opened = *files.channel_table.back();
  if (opened.unsaved.handle >= 0) host::keep_unsaved(opened.unsaved);
}

void note_channel_failure(const Channel& ch, FailureNote::Step step) {
  FailureNote note;
  note.step = step;
  note.full_name = ch.full_name;
  note.host_path = ch.host_path;
  note.host_errno = host::last_host_errno();
  note.output = ch.mode == OpenMode::output;
  note.lone_line_feeds = ch.lone_line_feed;
  note_failure(note);
}

void close_channels(const std::vector<ChannelNumber>& numbers) {
  settle_writes();
  if (numbers.empty()) {
    while (!files.channel_table.empty()) close_channel(*files.channel_table.front());
    return;
  }
  for (ChannelNumber n : numbers)
    if (Channel* c = find_channel(n)) close_channel(*c);
}

void select_input(ChannelNumber number) {
  Channel* c = valid_number(number) ? find_channel(number) : nullptr;
  if (!c) raise_error(err::bad_file_name_or_number);
  if (c->mode == OpenMode::output) raise_error(err::input_past_end);
  files.current_channel = c;
}

LineEnd standard_line_end() { return host::linux_line_ends() ? LineEnd::lf : LineEnd::crlf; }

void select_output(ChannelNumber number) {
  Channel* c = valid_number(number) ? find_channel(number) : nullptr;
  if (!c) raise_error(err::bad_file_name_or_number);
  if (c->mode == OpenMode::input) raise_error(err::bad_file_mode);
  files.current_channel = c;
}

void raise_transfer_failure(const Channel& ch, host::DosError e) {
  note_channel_failure(ch, ch.mode == OpenMode::output ? FailureNote::Step::write : FailureNote::Step::read);
  if (ch.char_device || e == host::DosError::io_error) raise_error(err::device_io_error);
  raise_error(err::path_file_access_error);
}

long channel_read(Channel& ch, void* buf, std::size_t n, host::DosError& err) {
  err = host::DosError::none;
  if (ch.console_device) {
    if (n == 0) return 0;
    int b = keyboard_byte(ch);
    if (b < 0) return 0;
    *static_cast<std::uint8_t*>(buf) = std::uint8_t(b);
    return 1;
  }
  // A read of a file that is being written sees every block written so far.
  if (host::gather_pending() && host::gathers_same_file(ch.handle)) settle_writes();
  // The watcher is heard at every refill, and what the last statements
  // printed is drawn once the display's batching lets it: a device that
  // never ends a line (NULs without end) would otherwise hold the run inside
  // one statement, deaf and with the screen not drawn.
  statement();
  refresh_pending();
  // A pipe or device that brings nothing for a while is waited for.
  if (!ch.regular_file) {
    for (;;) {
      const WaitStep step = wait_step({.fd = ch.handle, .events = POLLIN});
      if (step == WaitStep::ready) break;
      if (step == WaitStep::given_up) return 0;
    }
  }
  return host::file_read(ch.handle, buf, n, err);
}

int open_waiting(const std::function<int(DosError&)>& open, bool reading, DosError& e) {
  int fd;
  for (;;) {
    fd = open(e);
    if (fd >= 0 || e != DosError::not_ready) break;
    if (wait_step({.timeout_ms = host::wait_step_ms}) == WaitStep::given_up) {
      e = DosError::io_error;
      return -1;
    }
  }
  if (fd < 0 || !reading || !host::file_is_fifo(fd)) return fd;
  // No writer yet: the open waits until one writes or has gone.
  try {
    for (;;) {
      const WaitStep step = wait_step({.fd = fd, .events = POLLIN});
      if (step == WaitStep::ready) {
        host::file_set_blocking(fd);
        return fd;
      }
      if (step == WaitStep::given_up) break;
    }
  } catch (...) {
    host::file_close(fd);
    throw;
  }
  host::file_close(fd);
  e = DosError::io_error;
  return -1;
}

long write_waiting(int handle, const void* p, std::size_t n, DosError& e) {
  const char* bytes = static_cast<const char*>(p);
  std::size_t done = 0;
  for (;;) {
    const long w = host::file_write(handle, bytes + done, n - done, e);
    if (w < 0) return done == 0 ? -1 : long(done);
    done += std::size_t(w);
    if (e != DosError::not_ready || done == n) break;
    for (;;) {
      const WaitStep step = wait_step({.fd = handle, .events = POLLOUT});
      if (step == WaitStep::ready) break;
      if (step == WaitStep::given_up) {
        e = DosError::none;
        return long(done);
      }
    }
  }
  if (e == DosError::not_ready) e = DosError::none;
  return long(done);
}

}  // namespace splarn
