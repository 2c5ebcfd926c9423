// Outside text on standard error: names, paths and values that came from
// the environment, the command line, a file or a directory listing.
//
// None of it may reach the terminal as a control sequence, and a diagnostic
// stays the lines it means to be.  A control byte is a byte below 20h, 7Fh,
// or a C1 control: U+0080..U+009F written in UTF-8 (C2 80..C2 9F), or a raw
// byte 80h..9Fh that is not part of a well-formed UTF-8 sequence.  A piece
// of text that holds one is shown whole in the shell's $'...' quoting, as
// bash and ls write such names: \e for Escape, \a \b \t \n \v \f \r, \\ and
// \', and \xHH for every other control byte (each byte of a UTF-8 C1
// control: \xc2\x9b).  Pasted into a shell, it gives back the same bytes.
// Every other byte (printable ASCII, well-formed UTF-8, and the other bytes
// of malformed UTF-8, which a UTF-8 terminal shows as a replacement mark)
// stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace splarn::host {

// Whether `text` holds a control byte (see above).
bool has_control_bytes(std::string_view text);

// `text` as a shell writes it: as it stands when every byte is plain
// (letters, digits, bytes 80h and above that are no control, and
// / . _ - + , : @ % ~, a ~ not first, where the shell would take it for a
// home directory), in $'...' when it holds a control byte, otherwise in
// single quotes.
std::string shell_word(std::string_view text);

// `text` as it stands, or in $'...' when it holds a control byte.
std::string shown_text(std::string_view text);

// The last line of defence for a line about to be written to standard
// error: each control byte as its escape (\e, \n, \x9b, ...) without
// quotes, everything else as it stands.
std::string escape_controls(std::string_view line);

}  // namespace splarn::host
