// One boot of a box, as its page and its plot show it.
#pragma once

#include <cstdint>

namespace quintara {

// One run of a box from a start to the last report before the next start.
struct Boot {
  int64_t started = 0;   // seconds since the epoch: a report's time less its uptime
  int64_t length = 0;    // seconds: the last uptime reported in this boot
  bool running = false;  // the box's present boot, and the box still reports
};

}  // namespace quintara
