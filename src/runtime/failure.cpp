// The failure notes of the run (see failure.hpp), in process.failures.
#include "runtime/failure.hpp"

#include "runtime/process.hpp"

namespace splarn {

void note_failure(const FailureNote& note) { process.failures.pending = note; }

void take_failure_note(bool is_first) {
  FailureNotes& f = process.failures;
  if (is_first) f.first = f.pending;
  // Cleared for later reports too, so an error whose service notes nothing is not reported with
  // this file's details.
  f.pending = FailureNote{};
}

const FailureNote& first_failure_note() { return process.failures.first; }

void note_lone_line_feeds(const ByteString& full_name, const std::string& host_path) {
  FailureNotes& f = process.failures;
  // The flag is set below and not cleared here, so a second such file leaves the first one's names
  // in place.
  if (f.lone_lf_noted) return;
  f.lone_lf_noted = true;
  f.lone_lf = FailureNote{};
  f.lone_lf.step = FailureNote::Step::read;
  f.lone_lf.full_name = full_name;
  f.lone_lf.host_path = host_path;
  f.lone_lf.lone_line_feeds = true;
}

const FailureNote* lone_line_feed_file() {
  // Points into the process state, not at a copy.
  return process.failures.lone_lf_noted ? &process.failures.lone_lf : nullptr;
}

}  // namespace splarn
