// The program's flow: run_program and its parts.
#pragma once

#include "runtime/error.hpp"

namespace splarn {

enum class RunMode { cut_interactive, cut_from_file, rebuild_interactive, rebuild_from_file };

// The whole flow; ends with end_program (does not return).
[[noreturn]] void run_program();

void draw_title_panel();
RunMode select_run_mode();

}  // namespace splarn
