// The command tail and the working directory.
#pragma once

#include "runtime/error.hpp"

namespace splarn {

// The raw tail: the arguments joined by single blanks, at most 127 bytes.
void set_raw_command_tail(int argc, char** argv);
void set_raw_command_tail(std::string_view raw);

// Leading blanks dropped, a..z upper-cased, up to a CR or a zero byte.
ByteString command_tail();
bool strings_equal(std::string_view a, std::string_view b);
// Raises "Path not found" or "Path/File access error"; "Too many files" when
// no free descriptor is left to search a directory on the way.
void change_directory(const ByteString& path);

}  // namespace splarn
