// DOS-style file services on host file descriptors.  The channel code
// (src/files) reaches files only through these.
//
// Every call returns its DOS-style outcome; the channel code turns it into
// the run-time error its rules name.  Host errors map as: ENOENT -> file or
// path not found (by whether the directory part exists),
// EACCES/EPERM/EISDIR/EROFS -> access_denied, EMFILE/ENFILE ->
// too_many_files, ENOSPC/EFBIG/EDQUOT -> disk_full, EIO -> io_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/drives.hpp"

namespace splarn::host {

// Also keeps `e` as the cause of the last failure (last_host_errno).
DosError dos_error_from_errno(int e);

// The errno of the last failing file service (0 before any), for the
// diagnostic that names the system's cause.
int last_host_errno();
void clear_last_host_errno();

// open(2) with `flags` (and mode 0666 where it creates), tried again when a
// signal interrupts it; -1 and `err` from the host error on failure.  The
// open itself never blocks: a named pipe without a reader is -1 with
// not_ready (the caller waits a moment and tries again), one opened for
// reading opens at once and stays non-blocking (the caller waits for it to
// be readable, a writer that wrote or went, then file_set_blocking); every
// other descriptor is in blocking mode.
int open_path(const std::string& host_path, int flags, DosError& err);
void file_set_blocking(int handle);
// Whether the handle is a named pipe (or any pipe).
bool file_is_fifo(int handle);

// Opens an existing file read-only (`write` false) or write-only; -1 and
// `err` on failure.
int file_open(const std::string& host_path, bool write, DosError& err);
// Creates a file with normal attributes; -1 and `err` on failure.  A file
// that another process made meanwhile is left as it is (not truncated): the
// caller's own open and lock decide what becomes of it.

int file_create(const std::string& host_path, DosError& err);
// Reads up to n bytes; returns the count (0 at the end) or -1 with `err`.
long file_read(int handle, void* buf, std::size_t n, DosError& err);
// Writes n bytes; returns the count written (may be short) or -1 with `err`.
// To anything but a regular file or the null device only what it takes
// now: the count and not_ready when it takes nothing more for now (the
// caller waits for POLLOUT and writes the rest).
// A write of zero bytes cuts a regular file off at the current position
// (and does nothing on other kinds of file).
long file_write(int handle, const void* buf, std::size_t n, DosError& err);
// Writes `head` then `rest` (head_n + rest_n bytes) to a regular file in
// one host write where the host takes them so, carrying on after a partial
// write.  Returns the count written, or -1 when nothing was; `err` is the
// host error that stopped it (none when the host just wrote less).
long file_write_pair(int handle, const void* head, std::size_t head_n, const void* rest, std::size_t rest_n,
                     DosError& err);
DosError file_close(int handle);
// An advisory lock (flock) on an open regular file, held until the handle
// is closed: exclusive for a file written, shared for one read, so that two
// runs never write one file at once nor read one that the other writes.
// Never waits: a conflicting lock of another open file is
// sharing_violation at once (EWOULDBLOCK kept as the cause).  A file system
// without locks gives none (the file is used unlocked).
DosError file_lock(int handle, bool exclusive);
// The process that holds an advisory lock on the host file (another than
// this one), or 0 when none is found.
long lock_holder(const std::string& host_path);
// Whether the handle is a character device.
bool file_is_char_device(int handle);
// Whether the handle is a regular file (not a pipe, socket or device).
bool file_is_regular(int handle);
// Raw mode for a character device: every byte passes unchanged.  A terminal
// is put in raw mode; other character devices pass bytes through already.
DosError file_set_raw(int handle);
// Whether the open handle and the host path reach the same host file (same
// device and inode).
bool same_host_file(int handle, const std::string& host_path);
bool is_regular_file(const std::string& host_path);
// What a host path is, for a diagnostic that must say why it is not the
// directory or file looked for: missing, a directory, something else (a
// file, a device), a symbolic link that loops, or one that leads nowhere.
enum class PathKind { missing, directory, other, loop, broken_link };
PathKind path_kind(const std::string& host_path);
// Whether the host path reaches the program's own terminal: the controlling
// terminal (/dev/tty or its own device) or the terminal on a standard
// descriptor (the key and the display terminal are among them), by its
// device number.
bool is_program_terminal(const std::string& host_path);
// A host file's identity (device and inode), of an open handle or of the
// file a path reaches; nullopt when it cannot be asked.
struct FileId {
  unsigned long long device = 0, inode = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(int handle);
std::optional<FileId> file_id(const std::string& host_path);

// The bytes free to an ordinary user on the file system that holds
// `host_path` (or would hold it: its directory is asked), or nullopt.
std::optional<unsigned long long> free_bytes(const std::string& host_path);
// The system's own words for errno `e` ("Permission denied").
std::string host_error_text(int e);

}  // namespace splarn::host
