// The flow's call sites: one offset per service call, in statement order.
//
// The error report names the failing call by its offset, and the line label
// by the statement group that holds it, so the table is fixed: an offset
// never depends on the run.  The group_* entries mark the first statement of
// each labelled group; every call of that group lies after its marker.  Keep
// the entries in the order the statements appear in the flow.
#pragma once

#include <cstdint>

namespace splarn::site {

enum Site : std::uint16_t {
  // run_program: start-up, title panel, directory, mode choice.
  start_close_channels,
  start_clear_view,
  frame_colours,
  frame_row_1, frame_row_2, frame_row_3, frame_row_4, frame_row_5,
  frame_row_6, frame_row_7, frame_row_8, frame_row_9,
  logo_colours,
  logo_locate_1, logo_print_1, logo_locate_2, logo_print_2, logo_locate_3, logo_print_3,
  version_colours, version_locate, version_print,
  credit_colours, credit_locate, credit_print,
  work_area_rows,
  change_dir,
  mode_tail_r, mode_equal_r,
  mode_tail_cfg, mode_equal_cfg,
  mode_tail_cfg_r, mode_equal_cfg_r,

  // enter_cut_names (unlabelled, like the start-up).
  cut_names_colours,
  cut_names_locate_1, cut_names_prompt_1, cut_names_read_1,
  cut_names_locate_2, cut_names_prompt_2, cut_names_read_2,
  cut_names_locate_3, cut_names_prompt_3, cut_names_read_3,

  // load_cut_parameters: line 50.
  group_50,
  cut_param_clear, cut_param_colours,
  cut_param_free_channel, cut_param_to_single,
  cut_param_open_number, cut_param_open,
  cut_param_number_1, cut_param_select_1, cut_param_field_1, cut_param_end_1,
  cut_param_number_2, cut_param_select_2, cut_param_field_2, cut_param_end_2,
  cut_param_number_3, cut_param_select_3, cut_param_field_3, cut_param_end_3,

  // cut_document and its completion: line 75.
  group_75,
  count_clear,
  count_locate_title, count_print_title, count_print_source,
  count_print_label,
  count_open_source,
  count_at_end, count_select, count_read, count_locate, count_print,
  half_locate_label, half_print_label, half_locate_value, half_print_value,
  half_pause,
  one_open,
  one_clear, one_close_source,
  one_reopen_source,
  one_locate, one_print_1, one_print_2, one_print_3, one_print_4, one_print_5,
  one_header,
  one_select, one_read, one_write,
  two_open,
  two_clear, two_locate, two_print_1, two_print_2, two_print_3, two_print_4, two_print_5,
  two_header,
  two_at_end, two_select, two_read, two_write,
  cut_done_clear, cut_done_colours, cut_done_print, cut_done_pause, cut_done_close,

  // enter_rebuild_names: line 100.
  group_100,
  rebuild_names_colours,
  rebuild_names_locate_1, rebuild_names_prompt_1, rebuild_names_read_1,
  rebuild_names_locate_2, rebuild_names_prompt_2, rebuild_names_read_2,
  rebuild_names_locate_3, rebuild_names_prompt_3, rebuild_names_read_3,

  // load_rebuild_parameters: line 150.
  group_150,
  rebuild_param_clear, rebuild_param_colours,
  rebuild_param_free_channel, rebuild_param_to_single,
  rebuild_param_open_number, rebuild_param_open,
  rebuild_param_number_1, rebuild_param_select_1, rebuild_param_field_1, rebuild_param_end_1,
  rebuild_param_number_2, rebuild_param_select_2, rebuild_param_field_2, rebuild_param_end_2,
  rebuild_param_number_3, rebuild_param_select_3, rebuild_param_field_3, rebuild_param_end_3,

  // rebuild_document and its completion: line 175.
  group_175,
  rebuild_clear, rebuild_print_1, rebuild_print_2, rebuild_print_3,
  rebuild_open_one, rebuild_open_two, rebuild_open_out,
  rebuild_header,
  rebuild_skip_one,
  rebuild_one_at_end, rebuild_one_select, rebuild_one_read, rebuild_one_write,
  rebuild_skip_two,
  rebuild_two_at_end, rebuild_two_select, rebuild_two_read, rebuild_two_write,
  rebuild_done_clear, rebuild_done_colours, rebuild_done_locate, rebuild_done_print,
  rebuild_done_pause, rebuild_done_close,

  // show_farewell and the end: line 26624.
  group_26624,
  bye_view_rows, bye_clear, bye_colours,
  bye_print_1, bye_print_2, bye_print_3, bye_print_4,
  bye_final_colours, bye_end,

  site_count
};

// The offset of a site in the flow's code: the point just after its call.
constexpr std::uint16_t offset(Site s) { return std::uint16_t(0x0036 + 0x0B * unsigned(s)); }

static_assert(offset(site_count) > offset(bye_end), "offsets must not wrap");

}  // namespace splarn::site

#include "files/transfer.hpp"
#include "runtime/break.hpp"
#include "runtime/location.hpp"

namespace splarn {

// Records the call site of the service call that follows.
inline void call_site(site::Site s) { record_call_site(site::offset(s)); }

// The call sites of a copy's statements (end test, select, read, write;
// a counted copy has no end test) and of a count's (no write).
constexpr LineSteps line_steps(site::Site at_end, site::Site select, site::Site read, site::Site write) {
  return {site::offset(at_end), site::offset(select), site::offset(read), site::offset(write)};
}
constexpr LineSteps line_steps(site::Site select, site::Site read, site::Site write) {
  return {0, site::offset(select), site::offset(read), site::offset(write)};
}
constexpr LineSteps count_steps(site::Site at_end, site::Site select, site::Site read) {
  return {site::offset(at_end), site::offset(select), site::offset(read), 0};
}

}  // namespace splarn
