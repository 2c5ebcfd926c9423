// The drive model: DOS drive letters mapped onto host directories.
//
// SPLARN_DRIVE_<L> names the host directory that is the root of drive L
// (drive C defaults to $HOME); SPLARN_CURRENT_DRIVE names the current drive
// (default C).  Each drive has a current directory, starting at its root,
// kept as a DOS path without the drive ("\" or "\SPLARN").  Host names are
// UTF-8 forms of the code page 437 names (host_names.hpp) and are matched
// without regard to letter case, one component at a time: the entry spelled
// exactly as typed wins, then the all-upper-case spelling, then the first of
// the others in byte order, then the long-named entry that the component is
// the short alias of ("ANNUAL~1.TXT" for "annual-report-2026.txt").  Within
// a run a component goes on reaching the entry it reached first, and an
// alias the entry it was fixed to when the run first listed the directory.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/host_names.hpp"

namespace splarn::host {

// DOS-style outcomes of the host file services.
enum class DosError {
  none,
  file_not_found,
  path_not_found,
  access_denied,
  too_many_files,
  disk_full,
  io_error,
  invalid_drive,
  // Another process holds the file (its advisory lock).
  sharing_violation,
  // The host would have to wait (a named pipe without its other end, a
  // pipe or device that takes nothing for now): the caller waits
  // (wait.hpp) and tries again.
  not_ready,
};

// What the run has learnt of one host directory's names: the aliases
// fixed by its first listing (host_names.hpp), and the host entry each
// spelling of a component reached first, which it goes on reaching while
// that entry is there (so the copying pass reads the file the count read,
// whatever is created beside it meanwhile).
struct DirectoryNames {
  bool listed = false;
  AliasTable aliases;
  std::map<std::string, std::string> reached;  // typed and full spelling -> host name
};

struct Drives {
  std::map<char, std::string> roots;        // 'C' -> host directory
  std::map<char, std::string> current_dir;  // 'C' -> "\" or "\SPLARN"
  char current_drive = 'C';
  // By the host directory's device and inode, so every path that reaches
  // a directory sees the same names.
  std::map<std::pair<unsigned long long, unsigned long long>, DirectoryNames> directories;
};

// The one drive model of the run is host::state.drives (host_state.hpp).

// Reads SPLARN_DRIVE_* / SPLARN_CURRENT_DRIVE / HOME (from `env` in tests,
// the process environment otherwise).  Every mapped drive starts at its root.
void init_drives_from_environment();
void init_drives_from_environment(const std::map<std::string, std::string>& env);

// The current directory of `drive` as DOS reports it ("" is the root, else
// "SPLARN\SUB" without leading backslash), or nullopt for a drive without a
// current directory (unmapped).
std::optional<std::string> current_directory(char drive);

// Makes `path` the current directory of its drive (or of the current drive
// when it has none); never changes the current drive.  A relative path on an
// unmapped drive: invalid_drive; an absolute one, or a directory that is
// missing: path_not_found; a directory that cannot be searched:
// access_denied; one that no free descriptor is left to list:
// too_many_files.
DosError change_directory(const std::string& path);

// Resolves a full DOS name ("C:\SPLARN\FILE.TXT") to a host path, matching
// existing components without regard to case.  For a missing final
// component, returns the host path it would be created at (typed spelling).
// `typed_last_component` is the typed spelling: either the last component
// alone or the whole name in its normalised form with the letter case as
// typed (then every component's exact spelling wins first).  A name ending
// in a separator names no file: file_not_found.  A directory that cannot be
// listed gives access_denied (permission) or too_many_files (no free
// descriptor), never path_not_found.
struct Resolved {
  DosError error = DosError::none;  // path_not_found when a directory part is missing
  std::string host_path;
  bool exists = false;
  // On a failure, where the host was asked: the missing directory (typed
  // spelling, in UTF-8), the directory that could not be listed, or the
  // drive's root when that is missing.
  std::string looked_for;
  // The last directory may be searched but not listed (mode -wx): the
  // file is not there by its typed or upper-case spelling, and no other
  // spelling can be looked for.  `error` is access_denied and host_path the
  // typed spelling, which an output open can still create.
  bool unlisted = false;
};
Resolved resolve(const std::string& full_name, const std::string& typed_last_component = "");

// The entry of host directory `dir` whose name is the code page 437 name
// `long_name` (letter case folded) and the alias it answers to; nullopt when
// there is none, or when its name is a valid 8.3 name (it has no alias).
std::optional<AliasEntry> long_entry(const std::string& dir, const std::string& long_name);

}  // namespace splarn::host
