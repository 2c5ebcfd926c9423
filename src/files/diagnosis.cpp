// The diagnostic on standard error (see diagnosis.hpp).
//
// Built at the very end from the first report's failure note
// (runtime/failure.hpp), the drive model and the host's own answers; it
// changes nothing, so a diagnostic that finds less than it hoped (a
// directory gone meanwhile) only says less.
#include "files/diagnosis.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <cstdlib>

#include "console/line_entry.hpp"
#include "files/channel.hpp"
#include "files/devices.hpp"
#include "host/ascii.hpp"
#include "host/dos_file.hpp"
#include "host/drives.hpp"
#include "host/host_names.hpp"
#include "host/line_ends.hpp"
#include "host/shown_text.hpp"
#include "host/host_state.hpp"
#include "runtime/failure.hpp"
#include "runtime/messages.hpp"
#include "runtime/process.hpp"

namespace splarn {

namespace {

using Step = FailureNote::Step;

// Each line of the diagnostic starts with this, either directly or through head(), so text built
// on head() must not add it again.
const std::string prefix = "splarn: ";

// A program name in the host's UTF-8, as a part of a host path.
std::string host_text(const ByteString& cp437) { return host::utf8_from_name(cp437); }

// A program name, as the user's UTF-8 terminal shows it; one that holds a
// control byte in the shell's $'...' quoting, so that nothing from a name
// reaches the terminal as a control sequence or splits the line.
std::string shown(const ByteString& cp437) { return host::shown_text(host_text(cp437)); }

std::string quoted(const ByteString& cp437) {
  const std::string text = host_text(cp437);
  return host::has_control_bytes(text) ? host::shown_text(text) : "\"" + text + "\"";
}

// A drive letter as the environment gave it (SPLARN_CURRENT_DRIVE may hold
// any byte).
std::string shown_letter(char drive) { return host::shown_text(std::string(1, drive)); }

// A host path for the user's eye and shell: under $HOME as "~/...", quoted
// for the shell when it holds anything but plain characters.
std::string shell_path(const std::string& path) {
  std::string p = path, lead;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    const std::string h = std::string(home) == "/" ? "" : home;
    if (p.size() > h.size() + 1 && p.compare(0, h.size(), h) == 0 && p[h.size()] == '/') {
      lead = "~/";
      p = p.substr(h.size() + 1);
    }
  }
  return lead + host::shell_word(p);
}

std::string head(std::uint16_t code) {
  return prefix + std::string(error_message(code)) + " (" + std::to_string(code) + "): ";
}

// The drive letter a name is on.
char drive_of(const ByteString& name) {
  if (name.size() >= 2 && name[1] == ':') return ascii::upper(name[0]);
  return host::state.drives.current_drive;
}

bool mapped(char drive) { return host::state.drives.roots.count(drive) != 0; }

// What a name on an unmapped drive is, and how to map the drive.
void unmapped_lines(std::vector<std::string>& out, std::uint16_t code, const std::string& what, char drive) {
  out.push_back(head(code) + what + " is on drive " + shown_letter(drive) + ":, which is not mapped");
  if (drive < 'A' || drive > 'Z') {
    out.push_back(prefix + "SPLARN_CURRENT_DRIVE names the current drive by its letter, A to Z");
    return;
  }
  const std::string l(1, drive);
  out.push_back(prefix + "drive " + l + ": is mapped by SPLARN_DRIVE_" + l + ", for example SPLARN_DRIVE_" + l +
                "=\"$PWD\" SPLARN_CURRENT_DRIVE=" + l + " splarn");
}

// What a host path that should be a directory or a file is instead.
std::string kind_words(host::PathKind kind) {
  switch (kind) {
    case host::PathKind::other: return "is not a directory";
    case host::PathKind::loop: return "is a symbolic link that loops (" + host::host_error_text(ELOOP) + ")";
    case host::PathKind::broken_link: return "is a symbolic link to nothing";
    default: return "does not exist";
  }
}

// The first path on the way down to `target` that stands in the way of
// `mkdir -p`: a file, a link that loops or leads nowhere.
struct InTheWay {
  std::string path;
  host::PathKind kind;
};
std::optional<InTheWay> in_the_way(const std::string& target) {
  for (std::size_t end = target.find('/', 1);; end = target.find('/', end + 1)) {
    const std::string at = target.substr(0, end);
    const host::PathKind kind = host::path_kind(at);
    if (kind == host::PathKind::missing) return std::nullopt;
    if (kind != host::PathKind::directory) return InTheWay{at, kind};
    if (end == std::string::npos) return std::nullopt;
  }
}

// A drive mapped to a path that begins with a literal ~ (quoted in the
// shell, so never made $HOME): said, with the mapping it was meant to be.
void tilde_line(std::vector<std::string>& out, char drive) {
  auto root = host::state.drives.roots.find(drive);
  if (root == host::state.drives.roots.end() || root->second.empty() || root->second.front() != '~') return;
  const std::string l(1, drive),& r = root->second;
  std::string line = prefix + "SPLARN_DRIVE_" + l + " is " + host::shell_word(r) +
                     ", a literal ~ that the shell did not make the home directory (it does so only unquoted,"
                     " at the start of a word)";
  if (r == "~" || r.compare(0, 2, "~/") == 0)
    line += ": write SPLARN_DRIVE_" + l + "=\"$HOME" + host::shown_text(r.substr(1)) + "\"";
  out.push_back(line);
}

// An empty result means that the host could not tell; transfer_lines then leaves the clause out.
std::string free_space(const std::string& path) {
  auto free = host::free_bytes(path);
  if (!free) return "";
  char text[64];
  const double v = double(*free);
  // The units are powers of 1024, tried from the largest down: 1536 gives "1.5 KiB", 1023 gives
  // "1023 bytes".
  if (*free >= 1024ull * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f GiB", v / (1024.0 * 1024 * 1024));
  else if (*free >= 1024ull * 1024) std::snprintf(text, sizeof text, "%.1f MiB", v / (1024.0 * 1024));
  else if (*free >= 1024) std::snprintf(text, sizeof text, "%.1f KiB", v / 1024.0);
  else std::snprintf(text, sizeof text, "%llu bytes", *free);
  return text;
}

// "~/splarn/P1.TXT (C:\SPLARN\P1.TXT)", or whichever of the two is known.
std::string file_named(const FailureNote& n) {
  if (n.host_path.empty()) return shown(n.full_name);
  if (n.full_name.empty()) return shell_path(n.host_path);
  return shell_path(n.host_path) + " (" + shown(n.full_name) + ")";
}

// The cause in the system's words, when the host gave one.
std::string cause(const FailureNote& n, const char* otherwise) {
  // An errno of 0 means that no host error was noted; the caller's own wording then stands in.
  return n.host_errno != 0 ? host::host_error_text(n.host_errno) : otherwise;
}

void line_end_lines(std::vector<std::string>& out, const std::string& first, const FailureNote& n) {
  out.push_back(first + file_named(n) +
                " has Linux line ends (line feeds without a carriage return), which SPLARN does not take as"
                " line ends");
  // The conversion adds a CR only where none is: run twice, it changes
  // nothing more.
  out.push_back(prefix + "take its lines as they are with SPLARN_LINE_ENDS=LF, or convert it with: sed -i 's/\\r*$/\\r/' " +
                shell_path(n.host_path.empty() ? host_text(n.full_name) : n.host_path));
}

// The alias of the host file that a refused long name means, if there is one.
std::optional<std::string> alias_hint(const ByteString& typed) {
  std::size_t cut = typed.find_last_of("\\/");
  // A name such as C:longname.txt has no separator; cutting at the colon gives the directory part
  // "C:" and the last component "longname.txt".
  if (cut == ByteString::npos && typed.size() >= 2 && typed[1] == ':') cut = 1;
  const ByteString dir_part = cut == ByteString::npos ? ByteString() : typed.substr(0, cut + 1);
  const ByteString last = cut == ByteString::npos ? typed : typed.substr(cut + 1);
  // A name that ends in a separator has no last component to look up.
  if (last.empty()) return std::nullopt;
  try {
    // A short stand-in for the last component finds the directory.
    const NormalizedName stand_in = normalize_name(dir_part + "X");
    // The typed name was refused, so it cannot be resolved itself; SUB\long name.txt is looked up
    // as SUB\X, and only the directory of the answer is used.
    const host::Resolved r = host::resolve(stand_in.full, stand_in.typed);
    if (r.error != host::DosError::none || r.host_path.empty()) return std::nullopt;
    const std::string dir = r.host_path.substr(0, r.host_path.rfind('/'));
    // For a file right under the host's root, /X is cut to an empty string. The lookup needs "/"
    // there, while the message below adds its own slash to the empty one.
    auto entry = host::long_entry(dir.empty() ? "/" : dir, last);
    if (!entry) return std::nullopt;
    return prefix + "the host file " + shell_path(dir + "/" + entry->host_name) + " answers to " +
           shown(entry->alias) + ": type that name instead";
  } catch (const RunTimeError&) {
    // normalize_name throws again when the directory part itself is bad or its drive has no
    // current directory. The hint is then dropped and the main line stands alone.
    return std::nullopt;
  }
}

void directory_lines(std::vector<std::string>& out, std::uint16_t code, const FailureNote& n) {
  const char drive = drive_of(n.typed);
  const std::string what = "the program's directory " + shown(n.typed);
  if (!mapped(drive)) {
    unmapped_lines(out, code, what, drive);
    return;
  }
  ByteString upper = n.typed;
  for (char& c : upper) c = ascii::upper(c);
  const host::Resolved r = host::resolve(upper + "\\", n.typed + "\\");
  const std::string root = host::state.drives.roots.at(drive);
  if (code == err::path_not_found) {
    // What to create: the missing directory, or, when the drive's root is
    // missing too, the whole path below it as typed.
    std::string target = r.looked_for;
    if (target.empty() || target == root) {
      ByteString rest = n.typed.size() >= 2 && n.typed[1] == ':' ? n.typed.substr(2) : n.typed;
      for (char& c : rest) c = c == '\\' ? '/' : c;
      while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
      target = (root == "/" ? "" : root) + "/" + host_text(rest);
    }
    if (const std::optional<InTheWay> w = in_the_way(target)) {
      // mkdir -p would fail there: what is in the way is said instead.
      out.push_back(head(code) + what + " is the host directory " + shell_path(target) + ", which cannot be made: " +
                    shell_path(w->path) + " " + kind_words(w->kind));
      const std::string l(1, drive);
      if (w->path == root)
        out.push_back(prefix + "drive " + l + ": is mapped by SPLARN_DRIVE_" + l +
                      " to what is not a directory: map it to one, for example SPLARN_DRIVE_" + l + "=\"$HOME\"");
      else if (w->kind == host::PathKind::other)
        out.push_back(prefix + "move " + shell_path(w->path) + " out of the way, then: mkdir -p " + shell_path(target));
      else
        out.push_back(prefix + "point the link " + shell_path(w->path) +
                      " at a directory, or remove it and then: mkdir -p " + shell_path(target));
      tilde_line(out, drive);
      return;
    }
    out.push_back(head(code) + what + " is the host directory " + shell_path(target) + ", which does not exist");
    out.push_back(prefix + "create it with: mkdir -p " + shell_path(target));
    tilde_line(out, drive);
    return;
  }
  out.push_back(head(code) + what + " (" + shell_path(r.host_path.empty() ? r.looked_for : r.host_path) +
                ") cannot be entered: " + cause(n, code == err::too_many_files ? "no free file descriptor" : "access denied"));
}

void open_lines(std::vector<std::string>& out, std::uint16_t code, const FailureNote& n) {
  const std::string name = n.full_name.empty() || n.full_name == n.typed ? quoted(n.typed)
                                                                          : quoted(n.typed) + " (" + shown(n.full_name) + ")";
  const char drive = drive_of(n.typed);
  switch (code) {
    case err::bad_file_name_or_number:
      out.push_back(head(code) + (n.typed.empty() ? std::string("a file name is empty") : name + " cannot be opened"));
      return;
    case err::bad_file_name:
      out.push_back(head(code) + quoted(n.typed) +
                    " is no DOS file name: up to 8 characters, optionally a period and up to 3 more, in each part"
                    " of the path, without \" + , : ; < = > [ ] | and no * or ? in the last");
      if (auto hint = alias_hint(n.typed)) out.push_back(*hint);
      return;
    case err::device_unavailable:
      if (!mapped(drive)) {
        unmapped_lines(out, code, name, drive);
      } else {
        out.push_back(head(code) + name + " cannot be opened" +
                      (n.host_errno ? ": " + host::host_error_text(n.host_errno) : std::string()));
      }
      return;
    case err::file_not_found:
      if (n.host_errno == EMFILE || n.host_errno == ENFILE) {
        out.push_back(head(code) + name + " could not be opened: " + host::host_error_text(n.host_errno));
        return;
      }
      if (!n.host_path.empty()) {
        const host::PathKind kind = host::path_kind(n.host_path);
        if (kind == host::PathKind::loop || kind == host::PathKind::broken_link) {
          out.push_back(head(code) + name + ": the host file " + shell_path(n.host_path) + " " + kind_words(kind));
          return;
        }
      }
      out.push_back(head(code) + name + (n.host_path.empty() ? std::string(" does not exist")
                                                             : ", looked for as " + shell_path(n.host_path) +
                                                                   " in any letter case, does not exist"));
      tilde_line(out, drive);
      return;
    case err::path_not_found:
      if (!mapped(drive)) {
        unmapped_lines(out, code, name, drive);
        return;
      }
      out.push_back(head(code) + name + (n.host_path.empty() ? std::string(": a directory of its path does not exist")
                                                             : ": the host directory " + shell_path(n.host_path) + " " +
                                                                   kind_words(host::path_kind(n.host_path))));
      tilde_line(out, drive);
      return;
    case err::file_already_open:
      out.push_back(head(code) + name + " is already open in this run (as another of its file names): name"
                    " another file");
      return;
    case err::permission_denied:
      if (n.host_errno == EWOULDBLOCK) {
        // The lock of another run (or of any program that locks its files).
        const long pid = n.host_path.empty() ? 0 : host::lock_holder(n.host_path);
        out.push_back(head(code) + name + (n.host_path.empty() ? std::string() : ", host path " + shell_path(n.host_path)) +
                      ": another process" + (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string()) +
                      " has the file open" + (n.output ? "" : " for writing") +
                      ": wait until it is done with it, or name another file");
        return;
      }
      [[fallthrough]];
    default:
      out.push_back(head(code) + name + (n.host_path.empty() ? std::string() : ", host path " + shell_path(n.host_path)) +
                    ": " + cause(n, code == err::too_many_files ? "no free file descriptor" : "refused"));
      return;
  }
}

void transfer_lines(std::vector<std::string>& out, std::uint16_t code, const FailureNote& n) {
  const bool reading = n.step == Step::read;
  // Tested before the plain cases because lone line feeds can cause both codes. gather_disk_line
  // keeps them inside the line, so a file of three such lines is read whole by the first read and
  // the second finds the end; a longer file overruns the string limit instead.
  if (reading && (code == err::out_of_string_space || code == err::input_past_end) && n.lone_line_feeds) {
    line_end_lines(out, head(code), n);
    return;
  }
  if (reading && code == err::input_past_end) {
    out.push_back(head(code) + file_named(n) + " ended before all that was to be read from it");
    return;
  }
  if (reading && code == err::out_of_string_space) {
    out.push_back(head(code) + file_named(n) + " holds a line or name longer than 32767 bytes");
    return;
  }
  const std::string doing = reading ? "reading " : n.step == Step::close ? "closing " : "writing ";
  if (code == err::disk_full) {
    // Asked now, not at the moment of the failure, so the figure may differ from what the failed
    // transfer met.
    const std::string free = free_space(n.host_path);
    out.push_back(head(code) + doing + file_named(n) + ": " + cause(n, "the file system took no more") +
                  (free.empty() ? std::string() : "; " + free + " free on its file system"));
    return;
  }
  out.push_back(head(code) + doing + file_named(n) + ": " + cause(n, "the device refused"));
}

}  // namespace

std::vector<std::string> diagnostic_lines() {
  std::vector<std::string> out;
  const std::uint16_t code = process.first_end;
  if (code == 0) {
    // A run that completed: only the line-end warning.
    if (process.terminating) return out;
    if (const FailureNote* lf = lone_line_feed_file()) line_end_lines(out, prefix + "warning: ", *lf);
    return out;
  }
  if (code > 0xFF) return out;  // a break; the start-up checks speak for themselves
  const FailureNote& n = first_failure_note();
  switch (n.step) {
    case Step::directory:
      directory_lines(out, code, n);
      break;
    case Step::open:
      open_lines(out, code, n);
      break;
    case Step::read:
    case Step::write:
    case Step::close:
      transfer_lines(out, code, n);
      break;
    case Step::none:
      if (code == err::input_past_end && process.stdin_redirected) {
        out.push_back(head(code) + "standard input ended before all the names were read");
        // Names ended by line feeds alone never end under the program's
        // own rules.
        if (redirected_lone_line_feed() && !host::linux_line_ends())
          out.push_back(prefix + "its lines end in line feeds alone, but each name must end with a carriage return:"
                        " printf 'a.txt\\rb.txt\\rc.txt\\r' | splarn, or let a line feed end it with"
                        " SPLARN_LINE_ENDS=LF");
      } else
        out.push_back(prefix + std::string(error_message(code)) + " (" + std::to_string(code) + ") ended the run");
      break;
  }
  return out;
}

}  // namespace splarn
