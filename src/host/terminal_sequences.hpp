// Every control sequence the program sends to the display terminal, and what
// each one does.  The display (terminal_display.cpp) and the terminal's
// set-up, size wait and restore (terminal.cpp) take them from here and
// nowhere else.
//
//   Name                  Bytes             terminfo  What it does
//   attributes_off        CSI 0 m           sgr0      default colours; bold, blink, reverse off
//   cursor_hidden         CSI ? 25 l        civis     the cursor is not shown
//   cursor_shown          CSI ? 25 h        cnorm     the cursor is shown
//   cursor_home           CSI H             home      the cursor to row 1, column 1
//   erase_screen          CSI 2 J           ed/clear  every cell blank (the cursor stays)
//   default_cursor_shape  CSI 0 SP q        Se        the cursor's shape as the terminal's own
//   ask_80_by_25          CSI 8 ; 25 ; 80 t -         asks the window to become 80 by 25
//                                                     (ignored where it is not understood)
//   bell                  BEL               bel       sounds the bell
//   append_move           CSI r ; c H       cup       the cursor to row r, column c (from 1)
//   append_cursor_shape   CSI n SP q        Ss        the cursor's shape: 4 steady underline,
//                                                     2 steady block
//   append_sgr            CSI p ; ... m     sgr etc.  the attributes of what is written next,
//                                                     from the parameters of the sgr namespace
//
// Composed forms, each written in one place:
//   clear_home = attributes_off, cursor_home, erase_screen: a full drawing starts
//   restore_bytes (terminal.cpp): attributes_off, cursor_shown, and
//     default_cursor_shape after the shape was changed
#pragma once

#include <string>
#include <string_view>

namespace splarn::host::sequence {

inline constexpr std::string_view attributes_off = "\x1b[0m";
inline constexpr std::string_view cursor_hidden = "\x1b[?25l";
inline constexpr std::string_view cursor_shown = "\x1b[?25h";
inline constexpr std::string_view cursor_home = "\x1b[H";
inline constexpr std::string_view erase_screen = "\x1b[2J";
inline constexpr std::string_view default_cursor_shape = "\x1b[0 q";
inline constexpr std::string_view ask_80_by_25 = "\x1b[8;25;80t";
inline constexpr std::string_view bell = "\a";

// attributes_off, cursor_home, erase_screen: the terminal blank in its own
// colours, the cursor at its top-left corner.
inline constexpr std::string_view clear_home = "\x1b[0m\x1b[H\x1b[2J";

// The parameters of append_sgr.
namespace sgr {
inline constexpr int reset = 0;
inline constexpr int bold = 1;
inline constexpr int blink = 5;
inline constexpr int reverse = 7;
inline constexpr int foreground = 30;         // + ANSI colour 0..7
inline constexpr int bright_foreground = 90;  // + ANSI colour 0..7
inline constexpr int background = 40;         // + ANSI colour 0..7
inline constexpr int rgb_foreground = 38;     // then 2; r; g; b
inline constexpr int rgb_background = 48;     // then 2; r; g; b
inline constexpr int rgb = 2;
}  // namespace sgr

// The shapes of append_cursor_shape.
inline constexpr int shape_steady_block = 2;
inline constexpr int shape_steady_underline = 4;

// Appends `v` in decimal.
void append_int(std::string& s, int v);
// CSI row;column H, both counted from 1.
void append_move(std::string& s, int row, int column);
// CSI n SP q.
void append_cursor_shape(std::string& s, int shape);
// CSI p1;p2;...m from `count` parameters.
void append_sgr(std::string& s, const int* params, int count);

}  // namespace splarn::host::sequence
