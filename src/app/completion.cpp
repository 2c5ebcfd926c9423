// The end of a job ("Complete!", a pause, every channel closed) and the
// farewell screen that ends the run.
#include "app/flow.hpp"
#include "app/sites.hpp"
#include "console/console.hpp"
#include "console/pause.hpp"
#include "files/channel.hpp"
#include "runtime/process.hpp"

namespace splarn {

void show_completion(CompletionForm form) {
  // Each form is part of its job's statements, so a failure while the
  // channels are closed is reported within that job's line.
  const bool cut = form == CompletionForm::cut;
  statement();
  call_site(cut ? site::cut_done_clear : site::rebuild_done_clear);
  clear_view();
  statement();
  call_site(cut ? site::cut_done_colours : site::rebuild_done_colours);
  set_colours(14, 0);
  if (!cut) {
    statement();
    call_site(site::rebuild_done_locate);
    locate(11, 1);
  }
  statement();
  call_site(cut ? site::cut_done_print : site::rebuild_done_print);
  print_line("Complete!");
  statement();
  call_site(cut ? site::cut_done_pause : site::rebuild_done_pause);
  pause_seconds(2);
  // The output files' last buffers reach the disk here, after the pause.
  statement();
  call_site(cut ? site::cut_done_close : site::rebuild_done_close);
  close_channels();
}

void show_farewell() {
  static constexpr const char* lines[4] = {
      "\xFE Thank you for using SPLARN!",
      "\xFE Every part file starts with a four-line header; keep it as it is.",
      "\xFE To join two part files into one document again, run the program",
      "  with /R, or with /CFG /R to take the three names from rebuild.cfg.",
  };
  static constexpr site::Site line_sites[4] = {site::bye_print_1, site::bye_print_2, site::bye_print_3,
                                               site::bye_print_4};
  statement();
  call_site(site::bye_view_rows);
  set_view_rows(1, 25);
  statement();
  call_site(site::bye_clear);
  clear_view();
  statement();
  call_site(site::bye_colours);
  set_colours(14, 0);
  for (int i = 0; i < 4; ++i) {
    statement();
    call_site(line_sites[i]);
    print_line(lines[i]);
  }
  statement();
  call_site(site::bye_final_colours);
  set_colours(7, 0);
  statement();
  call_site(site::bye_end);
  end_program();
}

}  // namespace splarn
