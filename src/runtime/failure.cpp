// The failure notes of the run (see failure.hpp).
//
// State: `pending` is the note of the raise under way (step none when the
// failing service noted nothing); `first` the note of the first report;
// `lone_lf` the first file read with a line feed alone.
#include "runtime/failure.hpp"

namespace splarn {

namespace {

FailureNote pending, first, lone_lf;
bool lone_lf_noted = false;

}  // namespace

void note_failure(const FailureNote& note) { pending = note; }

void take_failure_note(bool is_first) {
  if (is_first) first = pending;
  pending = FailureNote{};
}

const FailureNote& first_failure_note() { return first; }

void note_lone_line_feeds(const ByteString& full_name, const std::string& host_path) {
  if (lone_lf_noted) return;
  lone_lf_noted = true;
  lone_lf = FailureNote{};
  lone_lf.step = FailureNote::Step::read;
  lone_lf.full_name = full_name;
  lone_lf.host_path = host_path;
  lone_lf.lone_line_feeds = true;
}

const FailureNote* lone_line_feed_file() { return lone_lf_noted ? &lone_lf : nullptr; }

void reset_failure_notes() {
  pending = first = lone_lf = FailureNote{};
  lone_lf_noted = false;
}

}  // namespace splarn
