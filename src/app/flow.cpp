// run_program: the whole flow, top to bottom, once.
//
// State: the app floor's one state object, `flow` (FlowVariables,
// flow.hpp), lives here and nowhere else.  Invariants: it starts empty and
// zero and only the flow's own steps write it, each variable in the steps
// its comment names; once set, half_count is shown_half(line_count) and
// part_one_lines is part_one_share(line_count), and the copy of part one
// leaves line_index at part_one_lines + 1.  It is never reset (one run does
// one job); the logo rows (title.cpp) are a constant made once.
#include "app/flow.hpp"

#include "app/sites.hpp"
#include "console/console.hpp"
#include "files/channel.hpp"
#include "runtime/command_tail.hpp"

namespace splarn {

// Runs one job from start to farewell: the command tail picks one of four modes, a name step fills
// the file names in this shared object, and the cut or rebuild then reads them from it. The names
// must therefore be set before the job starts.
FlowVariables flow;

void register_line_labels() {
  static constexpr LineLabel labels[] = {
      {site::offset(site::group_50), 50},   {site::offset(site::group_75), 75},
      {site::offset(site::group_100), 100}, {site::offset(site::group_150), 150},
      {site::offset(site::group_175), 175}, {site::offset(site::group_26624), 26624},
  };
  set_line_labels(labels);
}

// Each test compares the whole tail, so "/CFG /R" does not match the "/CFG" test, and "/R /CFG" or
// an empty tail falls through to cut_interactive.
RunMode select_run_mode() {
  statement();
  call_site(site::mode_tail_r);
  ByteString tail = command_tail();
  call_site(site::mode_equal_r);
  if (strings_equal(tail, "/R")) return RunMode::rebuild_interactive;
  statement();
  call_site(site::mode_tail_cfg);
  tail = command_tail();
  call_site(site::mode_equal_cfg);
  if (strings_equal(tail, "/CFG")) return RunMode::cut_from_file;
  statement();
  call_site(site::mode_tail_cfg_r);
  tail = command_tail();
  call_site(site::mode_equal_cfg_r);
  if (strings_equal(tail, "/CFG /R")) return RunMode::rebuild_from_file;
  return RunMode::cut_interactive;
}

void run_program() {
  // Comes before the first statement, so that a failure in any later one can be reported with its
  // line label.
  register_line_labels();

  statement();
  call_site(site::start_close_channels);
  close_channels();

  statement();
  call_site(site::start_clear_view);
  clear_view();

  draw_title_panel();

  // Set only after the panel is drawn: later clears then spare rows 1 to 9, until show_farewell
  // widens the view to 1 to 25.
  statement();
  call_site(site::work_area_rows);
  set_view_rows(10, 25);

  // The documents and the parameter files live in the program's directory;
  // it must exist before anything is asked for.
  statement();
  call_site(site::change_dir);
  change_directory("c:\\splarn");

  switch (select_run_mode()) {
    case RunMode::cut_interactive:
      enter_cut_names();
      cut_document();
      break;
    case RunMode::cut_from_file:
      load_cut_parameters();
      cut_document();
      break;
    case RunMode::rebuild_interactive:
      enter_rebuild_names();
      rebuild_document();
      break;
    case RunMode::rebuild_from_file:
      load_rebuild_parameters();
      rebuild_document();
      break;
  }

  show_farewell();
}

}  // namespace splarn
