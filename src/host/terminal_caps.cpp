// What the display may send, from TERM, COLORTERM and NO_COLOR.  Kept apart because
// <term.h> defines macros named after every terminfo capability.
#include <string>

#include "host/terminal_display.hpp"

#include <curses.h>
#include <term.h>

namespace splarn::host {

namespace {

bool has_string_cap(const char* name) {
  char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

}  // namespace

TerminalCaps terminal_caps(const std::string& term_name, const std::string& colorterm,
                           const std::string& no_color) {
  TerminalCaps caps;
  if (colorterm == "truecolor" || colorterm == "24bit") caps.colours = ColourMode::truecolor;
  // The no-color.org convention: set and not empty.
  if (!no_color.empty()) caps.colours = ColourMode::none;
  if (term_name == "dumb") caps.cursor_addressing = false;
  if (term_name.empty() || term_name == "dumb") return caps;
  // The terminfo entry says whether the cursor can be moved at all (cup)
  // and whether its shape can be set (the Ss extension, DECSCUSR).  The
  // entry is read and released again at once: nothing else here uses
  // terminfo.  A terminal without an entry is taken to speak the usual
  // sequences.
  int err = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term_name.c_str(), -1, &err) == OK) {
    caps.cursor_shape = has_string_cap("Ss");
    caps.cursor_addressing = has_string_cap("cup");
    TERMINAL* mine = cur_term;
    set_curterm(previous);
    del_curterm(mine);
  }
  return caps;
}

}  // namespace splarn::host
