// Bytes of one file moved into another inside the kernel, and what the
// move needs to know of the source: whether it is still the file it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/drives.hpp"

namespace splarn::host {

// What tells a regular file apart from the same name with other contents:
// the file itself (device and inode), its size and its last modification
// and change.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an open regular file; nullopt for anything else.
std::optional<FileIdentity> file_identity(int handle);

// Puts the handle's position at `offset` from the start; false on failure.
bool file_seek(int handle, std::uint64_t offset);

// Reads n bytes at `offset` (not moving the handle's position), carrying on
// after a partial read: the count read (less at the file's end), or -1
// with `err`.
long file_read_at(int handle, void* buf, std::size_t n, std::uint64_t offset, DosError& err);

// Writes the n bytes of `from` at `offset` to `to` at its position, inside
// the kernel: spliced into a pipe of the program's own (1 MiB) and from it
// into `to`.  Where the kernel refuses to splice these files, they are read
// into `scratch` (scratch_n bytes) and written.  Returns the count written
// to `to`, or -1 when nothing was; `err` is the host error that stopped it
// (none when the host wrote less or the source ended first).
long file_move(int from, std::uint64_t offset, int to, std::size_t n, void* scratch, std::size_t scratch_n,
               DosError& err);

}  // namespace splarn::host
