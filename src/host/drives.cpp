// The drive model: drive letters mapped onto host directories, one current
// directory per drive, and case-insensitive resolution of DOS names.
//
// Model: drives.roots holds the host directory of every mapped drive (no
// trailing slash unless it is "/"); drives.current_dir holds each mapped
// drive's current directory as DOS keeps it, "\" or "\SPLARN\SUB", in upper
// case.  A drive that is not in roots has no current directory.
//
// Resolution walks a DOS name one component at a time, asking the host in
// UTF-8 (host_names.hpp).  For each component the host entry spelled exactly
// as typed wins, then the all-upper-case spelling, then the first other
// entry in byte order whose name is the component with letter case folded
// in the Unicode form, then the long-named entry whose alias the component
// is.  Symbolic links are followed like any entry; ".." has already been
// taken out of the name, so resolution never climbs above the drive's root.
//
// The run remembers what it learnt of each directory (drives.directories):
// the first listing of one (when a name with a tilde is looked up there,
// when no spelling of a name is found without it, or when the directory
// becomes the current one) fixes the aliases there; a spelling that reached
// an entry goes on reaching it while it exists.  So a
// name means one file for the whole run (the second pass of a cut reads
// what the first counted), however the directory changes meanwhile.
#include "host/drives.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/dos_file.hpp"
#include "host/host_names.hpp"
#include "host/host_state.hpp"

#include "host/ascii.hpp"

namespace splarn::host {

namespace {

// The drive model of the run, in the host state.
Drives& drives = state.drives;

bool is_separator(char c) { return c == '\\' || c == '/'; }

using ascii::upper;

std::string upper(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (is_separator(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

std::string strip_root(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// A component as DOS sees it: "FOO." names the same entry as "FOO".
std::string entry_key(std::string c) {
  if (c.size() > 1 && c.back() == '.' && c != "..") c.pop_back();
  return c;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The names of a host directory, or the errno that refused the listing.
int read_directory(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return errno;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  return 0;
}

// The names of a host directory; false (and `error` set) when it cannot be
// listed: access_denied for want of permission, too_many_files when no
// descriptor is free to list it (the entry may well be there: that is no
// missing path).
bool list_directory(const std::string& dir, std::vector<std::string>& names, DosError& error) {
  const int e = read_directory(dir, names);
  if (e == 0) return true;
  // Kept as the failure's cause (last_host_errno) like any file service's.
  if (e == EACCES || e == EPERM || e == EMFILE || e == ENFILE) error = dos_error_from_errno(e);
  return false;
}

// The names the run has learnt of host directory `dir`, or null when it
// cannot be asked.  With `fix_now`, a directory the run has not listed yet
// is listed, and that first listing fixes its aliases (a listing refused is
// tried again at the next visit, and its failure noted where it matters).
DirectoryNames* names_of(const std::string& dir, bool fix_now) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return nullptr;
  DirectoryNames& names = drives.directories[{st.st_dev, st.st_ino}];
  if (fix_now && !names.listed) {
    std::vector<std::string> listing;
    if (read_directory(dir, listing) == 0) {
      fix_aliases(names.aliases, std::move(listing));
      names.listed = true;
    }
  }
  return &names;
}

// The host name in `dir` that a DOS component reaches, or "" for none:
// the entry this spelling reached before in the run while it is there,
// the long-named entry whose alias (fixed by the run's first listing) it
// is, the typed spelling, the all-upper-case spelling, the first other
// entry in byte order whose name is the component with letter case folded,
// and last the alias of an entry that appeared since.  `error` as for
// list_directory.
std::string find_entry(const std::string& dir, const std::string& component,
                       const std::string& typed, DosError& error) {
  const std::string key = entry_key(component);
  const std::string typed_key = entry_key(typed.empty() ? component : typed);
  if (key.empty()) return "";
  // Every alias has a tilde: without one the component is no alias.
  const bool may_be_alias = key.find('~') != std::string::npos;
  DirectoryNames* const names = names_of(dir, may_be_alias);
  const std::string memo = typed_key + '\0' + key;
  if (names) {
    auto it = names->reached.find(memo);
    if (it != names->reached.end()) {
      if (entry_exists(join(dir, it->second))) return it->second;
      names->reached.erase(it);
    }
  }
  auto found = [&](const std::string& host_name) {
    if (names) names->reached[memo] = host_name;
    return host_name;
  };
  if (names && may_be_alias) {
    // An alias of an entry that has vanished reaches nothing (its number
    // stays unused): the real entries below may still answer.
    const std::string* h = host_name_of_alias(names->aliases, key);
    if (h && entry_exists(join(dir, *h))) return found(*h);
  }
  const std::string spelled = utf8_from_name(typed_key);
  if (entry_exists(join(dir, spelled))) return found(spelled);
  const std::string upper_spelled = utf8_from_name(upper_name(key));
  if (upper_spelled != spelled && entry_exists(join(dir, upper_spelled))) return found(upper_spelled);
  std::vector<std::string> listing;
  if (!list_directory(dir, listing, error)) return "";
  if (names) {
    // Every listing numbers what it finds for the first time; the first one
    // fixes the directory's aliases, entries that appeared since take
    // numbers of their own.
    fix_aliases(names->aliases, listing);
    names->listed = true;
  }
  const std::string* best = nullptr;
  for (const std::string& name : listing)
    if (host_name_matches(name, key) && (best == nullptr || name < *best)) best = &name;
  if (best != nullptr) return found(*best);
  if (!may_be_alias) return "";
  if (names) {
    const std::string* h = host_name_of_alias(names->aliases, key);
    if (h && entry_exists(join(dir, *h))) return found(*h);
    return "";
  }
  for (const AliasEntry& a : aliases_of(std::move(listing)))
    if (same_name_folded(a.alias, key)) return a.host_name;
  return "";
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void init_drives_from_environment(const std::map<std::string, std::string>& env) {
  auto get = [&](const std::string& k) -> std::string {
    auto it = env.find(k);
    return it == env.end() ? std::string() : it->second;
  };
  drives = Drives{};
  for (char l = 'A'; l <= 'Z'; ++l) {
    std::string root = get(std::string("SPLARN_DRIVE_") + l);
    if (root.empty() && l == 'C') root = get("HOME");
    if (root.empty()) continue;
    drives.roots[l] = strip_root(root);
    drives.current_dir[l] = "\\";
  }
  std::string cur = get("SPLARN_CURRENT_DRIVE");
  drives.current_drive = cur.empty() ? 'C' : upper(cur[0]);
}

void init_drives_from_environment() {
  std::map<std::string, std::string> env;
  auto take = [&](const std::string& k) {
    if (const char* v = std::getenv(k.c_str())) env[k] = v;
  };
  for (char l = 'A'; l <= 'Z'; ++l) take(std::string("SPLARN_DRIVE_") + l);
  take("HOME");
  take("SPLARN_CURRENT_DRIVE");
  init_drives_from_environment(env);
}

std::optional<std::string> current_directory(char drive) {
  drive = upper(drive);
  if (!drives.roots.count(drive)) return std::nullopt;
  auto it = drives.current_dir.find(drive);
  if (it == drives.current_dir.end()) return std::string();
  std::string d = it->second;
  while (!d.empty() && is_separator(d.front())) d.erase(d.begin());
  return d;
}

DosError change_directory(const std::string& path) {
  char drive = drives.current_drive;
  std::string rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    drive = upper(path[0]);
    rest = path.substr(2);
  }
  const bool absolute = !rest.empty() && is_separator(rest[0]);
  auto root = drives.roots.find(drive);
  if (root == drives.roots.end()) return absolute ? DosError::path_not_found : DosError::invalid_drive;

  std::vector<std::string> parts;
  if (!absolute) {
    auto cur = current_directory(drive);
    parts = split(cur ? *cur : std::string());
  }
  for (const std::string& c : split(upper(rest))) {
    if (c == ".") continue;
    if (c == "..") {
      if (parts.empty()) return DosError::path_not_found;
      parts.pop_back();
      continue;
    }
    const std::string key = entry_key(c);
    if (!is_valid_short_name(key)) return DosError::path_not_found;
    parts.push_back(key);
  }

  std::string host = root->second;
  if (!is_directory(host)) return DosError::path_not_found;
  for (const std::string& c : parts) {
    DosError e = DosError::none;
    std::string name = find_entry(host, c, c, e);
    if (name.empty()) return e == DosError::none ? DosError::path_not_found : e;
    host = join(host, name);
    if (!is_directory(host)) return DosError::path_not_found;
  }
  if (::access(host.c_str(), X_OK) != 0 && (errno == EACCES || errno == EPERM))
    return DosError::access_denied;
  // The aliases of the directory the names are typed in are fixed now, as
  // the user finds them, not at the open of a name, after whatever was
  // created there while the run went on.
  names_of(host, true);

  std::string dos = "\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) dos += '\\';
    dos += parts[i];
  }
  drives.current_dir[drive] = dos;
  return DosError::none;
}

Resolved resolve(const std::string& full_name, const std::string& typed) {
  Resolved r;
  auto root = full_name.size() >= 2 ? drives.roots.find(upper(full_name[0])) : drives.roots.end();
  if (root == drives.roots.end() || full_name[1] != ':') {
    r.error = DosError::path_not_found;
    return r;
  }
  std::string tail = full_name.substr(2);
  std::vector<std::string> parts = split(tail);
  // The typed spelling, component for component, when it has the same shape.
  std::vector<std::string> typed_parts;
  if (!typed.empty()) {
    typed_parts = split(typed.size() >= 2 && typed[1] == ':' ? typed.substr(2) : typed);
    if (typed_parts.size() != parts.size()) {
      // Only the last component was given.
      std::vector<std::string> t(parts.size());
      if (!t.empty() && typed_parts.size() == 1) t.back() = typed_parts.front();
      typed_parts = t;
    }
  } else {
    typed_parts.assign(parts.size(), std::string());
  }
  std::string host = root->second;
  if (!is_directory(host)) {
    r.error = DosError::path_not_found;
    r.looked_for = host;
    return r;
  }
  const bool names_directory = tail.empty() || is_separator(tail.back());
  const std::size_t dirs = names_directory ? parts.size() : parts.size() - 1;
  for (std::size_t i = 0; i < dirs; ++i) {
    DosError e = DosError::none;
    std::string name = find_entry(host, parts[i], typed_parts[i], e);
    if (name.empty() || !is_directory(join(host, name))) {
      r.error = e != DosError::none ? e : DosError::path_not_found;
      const std::string& spelled = typed_parts[i].empty() ? parts[i] : typed_parts[i];
      r.looked_for = name.empty() ? join(host, utf8_from_name(entry_key(spelled))) : join(host, name);
      // A directory that could not be listed is the path concerned.
      if (e != DosError::none) r.looked_for = host;
      return r;
    }
    host = join(host, name);
  }
  if (names_directory) {
    // A name that ends in a separator names no file.
    r.error = DosError::file_not_found;
    r.host_path = host;
    return r;
  }
  DosError e = DosError::none;
  std::string name = find_entry(host, parts.back(), typed_parts.back(), e);
  if (!name.empty()) {
    r.host_path = join(host, name);
    r.exists = true;
    return r;
  }
  const std::string& spelled = typed_parts.back().empty() ? parts.back() : typed_parts.back();
  if (e != DosError::none) {
    r.error = e;
    r.looked_for = host;
    if (e == DosError::access_denied) {
      r.unlisted = true;
      r.host_path = join(host, utf8_from_name(entry_key(spelled)));
    }
    return r;
  }
  // A new file takes the typed spelling, in UTF-8.
  r.host_path = join(host, utf8_from_name(entry_key(spelled)));
  return r;
}

std::optional<AliasEntry> long_entry(const std::string& dir, const std::string& long_name) {
  std::vector<std::string> listing;
  DosError e = DosError::none;
  if (!list_directory(dir, listing, e)) return std::nullopt;
  // The alias this run gives the entry, the one a name typed now reaches.
  DirectoryNames* const names = names_of(dir, true);
  if (!names) return std::nullopt;
  fix_aliases(names->aliases, listing);
  std::sort(listing.begin(), listing.end());
  for (const std::string& h : listing) {
    if (!host_name_matches(h, long_name)) continue;
    auto it = names->aliases.alias_of.find(h);
    if (it != names->aliases.alias_of.end()) return AliasEntry{h, it->second};
  }
  return std::nullopt;
}

}  // namespace splarn::host
