// The program: its flow on the real host (wiring/wiring.hpp).
#include "app/flow.hpp"
#include "wiring/wiring.hpp"

int main(int argc, char** argv) { splarn::run_on_host(argc, argv, [] { splarn::run_program(); }); }
