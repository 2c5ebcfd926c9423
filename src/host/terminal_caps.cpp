// What the display may send, from TERM, COLORTERM and NO_COLOR.  Kept apart
// because <term.h> defines macros named after every terminfo capability.
#include "host/terminal_caps.hpp"

#include <string>

#include <curses.h>
#include <term.h>

namespace splarn::host {

namespace {

bool has_string_cap(const char* name) {
  char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

std::string string_cap(const char* name) {
  return has_string_cap(name) ? without_padding(tigetstr(name)) : std::string();
}

}  // namespace

std::string without_padding(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      const std::size_t end = s.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

AlternateCharset TerminalCaps::usual_acs() {
  AlternateCharset acs;
  acs.usable = true;
  acs.enter = "\x1b(0";
  acs.leave = "\x1b(B";
  for (char c : std::string("jklmnqtuvwx")) acs.map[std::size_t(c)] = c;
  return acs;
}

TerminalCaps terminal_caps(const std::string& term_name, const std::string& colorterm,
                           const std::string& no_color) {
  TerminalCaps caps;
  if (colorterm == "truecolor" || colorterm == "24bit") caps.colours = ColourMode::truecolor;
  if (term_name == "dumb") caps.cursor_addressing = false;
  if (!term_name.empty() && term_name != "dumb") {
    // The entry is read and released again at once: nothing else here
    // uses terminfo.
    int err = 0;
    TERMINAL* previous = cur_term;
    if (setupterm(term_name.c_str(), -1, &err) == OK) {
      caps.cursor_shape = has_string_cap("Ss");
      caps.cursor_addressing = has_string_cap("cup");
      caps.cursor_visibility = has_string_cap("civis") && has_string_cap("cnorm");
      caps.bold = has_string_cap("bold");
      caps.blink = has_string_cap("blink");
      caps.reverse = has_string_cap("rev");
      // Fewer than 8 colours (none said counts as none): drawn as under
      // NO_COLOR.
      if (tigetnum("colors") < 8 || !has_string_cap("setaf")) caps.colours = ColourMode::none;
      AlternateCharset acs;
      acs.enter = string_cap("smacs");
      acs.leave = string_cap("rmacs");
      acs.enable = string_cap("enacs");
      acs.usable = !acs.enter.empty() && !acs.leave.empty();
      const std::string pairs = string_cap("acsc");
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const auto vt = static_cast<unsigned char>(pairs[i]);
        if (vt < acs.map.size()) acs.map[vt] = pairs[i + 1];
      }
      caps.acs = acs;
      TERMINAL* mine = cur_term;
      set_curterm(previous);
      del_curterm(mine);
    }
  }
  // The no-color.org convention: set and not empty.
  if (!no_color.empty()) caps.colours = ColourMode::none;
  return caps;
}

}  // namespace splarn::host
