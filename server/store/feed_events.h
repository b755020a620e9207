// A box's events for the feeds, derived from its stored boots: each ended
// boot is a reboot; a boot that ran longer than the box's best before it set
// a new record (at the moment it passed that best); a box no longer reporting
// stopped when it left the ranking's window.
#pragma once

#include "model/box.h"
#include "model/feeds.h"
#include "store/boot_history.h"

#include <cstdint>
#include <vector>

namespace quintara {

// `ended`: the box's latest ended boots, newest first, as many as the
// store has up to `told` + 1: the `told` newest are told, one more only gives
// the best before the oldest of them. `boot_started`: the start of its
// present boot. `window`: the seconds after its last report that a box counts
// as reporting. Appends to `events`.
void add_box_events(const WebBox &box, int64_t boot_started, const std::vector<EndedBoot> &ended, size_t told,
                    int64_t window, std::vector<FeedEvent> &events);

// Newest first (ties in a fixed order), at most `count`.
void keep_newest_events(std::vector<FeedEvent> &events, size_t count);

}  // namespace quintara
