// The diagnostic on standard error: what ended the run, in a Linux user's
// terms.
//
// After a report: one or two lines beginning "splarn: ", the message and its
// number, the name as typed with its full name and the host path that was
// found or looked for, the system's own words for the cause, and a hint
// where one applies (create the program's directory, map a drive, the 8.3
// rule and the alias of the long-named host file, convert Linux line ends,
// the free space of a full file system).  After a run that completed
// although a file it read held line feeds without a carriage return before
// them: a warning of the same form.  After a break, a terminate request or
// a clean run: nothing.  The screen and standard output never see these
// lines; the process end writes them once the terminal is given back.
#pragma once

#include <string>
#include <vector>

namespace splarn {

// The lines for the end of this run, without line ends (UTF-8).
std::vector<std::string> diagnostic_lines();

}  // namespace splarn
