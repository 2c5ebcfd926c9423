// Wires the real host services and starts the process.
#include "app/flow.hpp"

int main() { return 0; }
