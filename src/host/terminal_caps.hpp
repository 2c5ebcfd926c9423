// What the display terminal can show and which of the program's sequences
// it understands, from TERM (its terminfo entry), COLORTERM and NO_COLOR.
//
// An entry that lacks a capability gets none of the sequences that need it
// (terminal_sequences.hpp gives each sequence's terminfo name): no cursor
// hiding without civis and cnorm, no colours below 8 colours, no bold, blink
// or reverse video without bold, blink, rev.  A terminal without an entry
// (TERM unset, or unknown here) is taken to speak the usual sequences.  The
// alternate character set's switches are the entry's own strings (they
// differ from one terminal to the next), their padding left out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace splarn::host {

// none: the terminal's default colours, with bold and reverse video.
enum class ColourMode : std::uint8_t { ansi16, truecolor, none };

// The alternate character set: the entry's acsc, smacs, rmacs and enacs.
struct AlternateCharset {
  bool usable = false;  // smacs and rmacs are there
  std::string enter;    // smacs
  std::string leave;    // rmacs
  std::string enable;   // enacs; empty where the entry has none
  // The byte the terminal shows each line-drawing character of the VT100
  // set with (acsc: 'q' horizontal, 'x' vertical, 'l' 'k' 'm' 'j' the
  // corners, 't' 'u' 'v' 'w' the tees, 'n' the cross); 0: not there.
  std::array<char, 128> map{};
};

struct TerminalCaps {
  ColourMode colours = ColourMode::ansi16;
  bool cursor_shape = false;  // DECSCUSR (terminfo Ss)
  // The terminal can move its cursor: false for TERM=dumb and for a
  // terminfo entry without cursor addressing (cup); an unknown or unset
  // TERM is taken to speak the usual sequences.
  bool cursor_addressing = true;
  bool cursor_visibility = true;  // civis and cnorm
  bool bold = true;
  bool blink = true;
  bool reverse = true;
  AlternateCharset acs = usual_acs();

  // The VT100 line-drawing set as xterm and most others switch it: ESC ( 0
  // and ESC ( B, every character as itself.
  static AlternateCharset usual_acs();
};

TerminalCaps terminal_caps(const std::string& term, const std::string& colorterm,
                           const std::string& no_color = {});

// A terminfo string without its padding ($<...>).
std::string without_padding(const std::string& s);

}  // namespace splarn::host
