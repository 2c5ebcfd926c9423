// Parameter entry: the three file names of the job, typed at the keyboard or
// read as three fields from a parameter file.  Nothing is checked here; the
// job's opens find a bad name.
#include <string_view>

#include "app/flow.hpp"
#include "app/sites.hpp"
#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "files/channel.hpp"
#include "files/read.hpp"
#include "host/cp437.hpp"
#include "runtime/convert.hpp"

namespace splarn {

namespace {

// Line entry that leaves the cursor on the entry row when Enter ends it.
constexpr std::uint16_t entry_flags = entry_base | entry_stay;

struct Prompt {
  int row;
  std::string_view text;
  ByteString* name;
  site::Site locate_site, prompt_site, read_site;
};

void ask_names(site::Site colours_site, const Prompt (&prompts)[3]) {
  statement();
  call_site(colours_site);
  set_colours(4, 0);
  for (const Prompt& p : prompts) {
    statement();
    call_site(p.locate_site);
    locate(p.row, 1);
    statement();
    call_site(p.prompt_site);
    print_line(p.text);
    statement();
    call_site(p.read_site);
    *p.name = read_console_line("", entry_flags);
  }
}

struct ParamSites {
  site::Site clear, colours, free_channel, to_single, open_number, open;
  site::Site field[3][4];  // channel number, select, read, end
};

void read_parameter_file(const char* file_name, const ParamSites& s, ByteString* const (&names)[3]) {
  // Cleared in the title panel's colours, still current here.
  statement();
  call_site(s.clear);
  clear_view();
  statement();
  call_site(s.colours);
  set_colours(4, 0);
  statement();
  call_site(s.free_channel);
  ChannelNumber number = free_channel();
  call_site(s.to_single);
  flow.param_channel = to_single(number);
  statement();
  call_site(s.open_number);
  ChannelNumber channel = to_int16(flow.param_channel);
  call_site(s.open);
  open_channel(file_name, channel, OpenMode::input);
  // Each field continues where the last one stopped.  The file stays open
  // until the job's completion closes every channel.
  for (int i = 0; i < 3; ++i) {
    statement();
    call_site(s.field[i][0]);
    ChannelNumber ch = to_int16(flow.param_channel);
    call_site(s.field[i][1]);
    select_input(ch);
    call_site(s.field[i][2]);
    read_field(*names[i]);
    // A parameter file written in a Linux editor holds its names in UTF-8:
    // taken as the same names typed at the keyboard would be.
    *names[i] = host::cp437_name_from_utf8(*names[i]);
    call_site(s.field[i][3]);
    end_input();
  }
}

}  // namespace

// The prompts are the program's own texts, byte for byte as users and their
// scripts see them: "the 1st half if the DOC" is spelt so and is not to be
// corrected.
void enter_cut_names() {
  const Prompt prompts[3] = {
      {11, "Enter the full path and file name of the file you wish to cut: ", &flow.source_name,
       site::cut_names_locate_1, site::cut_names_prompt_1, site::cut_names_read_1},
      {13, "Enter the filename that the 1st half if the DOC will be saved to: ", &flow.part_one_name,
       site::cut_names_locate_2, site::cut_names_prompt_2, site::cut_names_read_2},
      {15, "Enter the filename that the 2nd half of the DOC will be saved to: ", &flow.part_two_name,
       site::cut_names_locate_3, site::cut_names_prompt_3, site::cut_names_read_3},
  };
  ask_names(site::cut_names_colours, prompts);
}

void enter_rebuild_names() {
  const Prompt prompts[3] = {
      {11, "Enter the filename containing the 1st half of the DOC: ", &flow.part_one_name,
       site::rebuild_names_locate_1, site::rebuild_names_prompt_1, site::rebuild_names_read_1},
      {13, "Enter the filename containing the 2nd half of the DOC: ", &flow.part_two_name,
       site::rebuild_names_locate_2, site::rebuild_names_prompt_2, site::rebuild_names_read_2},
      {15, "Enter the filename for the rebuilt DOC: ", &flow.rebuilt_name, site::rebuild_names_locate_3,
       site::rebuild_names_prompt_3, site::rebuild_names_read_3},
  };
  ask_names(site::rebuild_names_colours, prompts);
}

void load_cut_parameters() {
  static constexpr ParamSites sites = {
      site::cut_param_clear, site::cut_param_colours, site::cut_param_free_channel, site::cut_param_to_single,
      site::cut_param_open_number, site::cut_param_open,
      {{site::cut_param_number_1, site::cut_param_select_1, site::cut_param_field_1, site::cut_param_end_1},
       {site::cut_param_number_2, site::cut_param_select_2, site::cut_param_field_2, site::cut_param_end_2},
       {site::cut_param_number_3, site::cut_param_select_3, site::cut_param_field_3, site::cut_param_end_3}}};
  ByteString* const names[3] = {&flow.source_name, &flow.part_one_name, &flow.part_two_name};
  read_parameter_file("Splarn.cfg", sites, names);
}

void load_rebuild_parameters() {
  static constexpr ParamSites sites = {
      site::rebuild_param_clear, site::rebuild_param_colours, site::rebuild_param_free_channel,
      site::rebuild_param_to_single, site::rebuild_param_open_number, site::rebuild_param_open,
      {{site::rebuild_param_number_1, site::rebuild_param_select_1, site::rebuild_param_field_1,
        site::rebuild_param_end_1},
       {site::rebuild_param_number_2, site::rebuild_param_select_2, site::rebuild_param_field_2,
        site::rebuild_param_end_2},
       {site::rebuild_param_number_3, site::rebuild_param_select_3, site::rebuild_param_field_3,
        site::rebuild_param_end_3}}};
  ByteString* const names[3] = {&flow.part_one_name, &flow.part_two_name, &flow.rebuilt_name};
  read_parameter_file("rebuild.cfg", sites, names);
}

}  // namespace splarn
