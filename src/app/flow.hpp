// The program's flow: run_program and its parts.
//
// The flow is one straight sequence of statements over the static variables
// below, with a single four-way branch on the run mode; nothing loops back.
// Every statement begins with statement() and every service call is
// preceded by call_site(<its site>) (sites.hpp), so that a failure anywhere is
// reported with the line label of its statement group and the same address
// from run to run.  The flow catches nothing: a failing service throws and
// the process start reports it.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/error.hpp"

namespace splarn {

enum class RunMode { cut_interactive, cut_from_file, rebuild_interactive, rebuild_from_file };

// The flow's variables.  All start empty or zero and are never reset: one
// run does one job.  The line counter and the part-one share are exact
// 64-bit counts (a document of any length is cut without loss); the screen
// shows them in single precision, the number format of every figure SPLARN
// displays.
struct FlowVariables {
  ByteString source_name;
  ByteString part_one_name;
  ByteString part_two_name;
  ByteString rebuilt_name;
  float param_channel = 0.0f;
  ByteString count_line;            // the line read by the counting pass; unused
  std::uint64_t line_count = 0;     // lines counted in the source
  float half_count = 0.0f;          // line_count / 2 as shown
  std::uint64_t part_one_lines = 0; // lines that go to part one
  std::uint64_t line_index = 0;     // the part-one copy counter
  ByteString line_text;             // the line being copied
};

// The one set of flow variables of the run.
extern FlowVariables flow;

// The whole flow; ends with end_program (does not return).
[[noreturn]] void run_program();

// Registers the line labels of the flow's statement groups (run_program
// does this first thing).
void register_line_labels();

void draw_title_panel();
RunMode select_run_mode();

// The three stored logo rows (51, 48 and 48 bytes) and the credit line.
const std::array<ByteString, 3>& logo_rows();
extern const char credit_line[];

// Parameter entry: each sets three names and leaves the colours at 4 on 0.
void enter_cut_names();
void enter_rebuild_names();
void load_cut_parameters();
void load_rebuild_parameters();

// The lines a cut puts into part one: the nearest integer to lines / 2, a
// half going to the even neighbour.  Part two gets the rest.
constexpr std::uint64_t part_one_share(std::uint64_t lines) {
  std::uint64_t k = lines / 2;
  if (lines % 2 == 0) return k;
  return (k % 2 == 0) ? k : k + 1;
}

// The value shown as "Lines per new file:": lines / 2 computed exactly and
// rounded once to single precision.
inline float shown_half(std::uint64_t lines) { return static_cast<float>(static_cast<double>(lines) / 2.0); }

void cut_document();
void rebuild_document();

enum class CompletionForm { cut, rebuild };
// "Complete!" (row 10 for the cut, row 11 for the rebuild), a two-second
// pause, then every channel closed.
void show_completion(CompletionForm form);

// Removes the title panel, prints the four closing lines and ends the run.
[[noreturn]] void show_farewell();

}  // namespace splarn
