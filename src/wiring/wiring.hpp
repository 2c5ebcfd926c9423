// The program on the real host.  main.cpp runs it with the program's flow;
// the test programs of tests/e2e/flows, which stand where main.cpp stands,
// with flows of their own.
#pragma once

namespace splarn {

// The whole program around `flow`: the host options (--help, --version),
// the drives, the line ends and the command tail from the environment and
// the command line, every hook and host service wired once, then
// start_program.  Never returns.
[[noreturn]] void run_on_host(int argc, char** argv, void (*flow)());

}  // namespace splarn
