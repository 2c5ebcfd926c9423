// What the host was asked when the run failed, kept for the diagnostic that
// follows the report on standard error once the terminal is given back.
//
// A failing service of the files floor (or the directory change) notes the
// file it was working on just before it raises; take_error hands that note
// to the report it belongs to, and the note of the first report is kept for
// the end (a report while the channels are closed does not replace it).  A
// note that no report takes is dropped at the next raise.  Beside it, the
// first file read during the run that held a line feed without a carriage
// return before it is kept, for the warning after a run that completed.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/error.hpp"

namespace splarn {

struct FailureNote {
  enum class Step : std::uint8_t { none, directory, open, read, write, close };
  Step step = Step::none;
  ByteString typed;        // the name as given (an open, the directory change)
  ByteString full_name;    // its full name; "" when it was never made
  std::string host_path;   // the host path found, or the one looked for
  int host_errno = 0;      // the system's cause; 0 when there is none
  bool output = false;     // an open for output, a write
  bool lone_line_feeds = false;  // the file read held LF without CR before it
};

// The notes of the run, kept in the process state (process.failures): a
// fresh process state has none.  `pending` is the note of the raise under
// way (step none when the failing service noted nothing), `first` the note
// of the first report, `lone_lf` the first file read with a line feed
// alone (when `lone_lf_noted`).
struct FailureNotes {
  FailureNote pending, first, lone_lf;
  bool lone_lf_noted = false;
};

// The note of the raise that follows.
void note_failure(const FailureNote& note);
// Takes the pending note for the report of an error: kept as the first
// report's when `first`, dropped otherwise.
void take_failure_note(bool first);
// The note of the first report (step none when it had none).
const FailureNote& first_failure_note();

// The first file read that held a line feed without a carriage return
// before it; later ones are not kept.
void note_lone_line_feeds(const ByteString& full_name, const std::string& host_path);
// That file's note, or null when no file read held one.
const FailureNote* lone_line_feed_file();

}  // namespace splarn
