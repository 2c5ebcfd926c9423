#include "host/keyboard.hpp"

namespace splarn::host {

WatcherFlags watcher;

}  // namespace splarn::host
