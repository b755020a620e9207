// Deriving a box's feed events from its boots.
#include "store/feed_events.h"

#include <algorithm>
#include <tuple>

namespace quintara {

void add_box_events(const WebBox &box, int64_t boot_started, const std::vector<EndedBoot> &ended, size_t told,
                    int64_t window, std::vector<FeedEvent> &events) {
  for (size_t i = 0; i < std::min(told, ended.size()); ++i) {
    const Boot &boot = ended[i].boot;
    // It ended when the next boot started.
    const int64_t next_start = i == 0 ? boot_started : ended[i - 1].boot.started;
    events.push_back({FeedEventKind::Reboot, box, next_start, boot.started, boot.length});
    // The best before a boot is the record its predecessor left; the box's
    // first boot beats nothing.
    if (i + 1 < ended.size() && boot.length > ended[i + 1].record_after) {
      const int64_t best = ended[i + 1].record_after;
      events.push_back({FeedEventKind::NewRecord, box, boot.started + best, boot.started, best});
    }
  }
  if (!ended.empty() && box.uptime > ended.front().record_after) {
    const int64_t best = ended.front().record_after;
    events.push_back({FeedEventKind::NewRecord, box, boot_started + best, boot_started, best});
  }
  if (!box.reporting)
    events.push_back({FeedEventKind::StoppedReporting, box, box.last_seen + window, boot_started, box.uptime});
}

void keep_newest_events(std::vector<FeedEvent> &events, size_t count) {
  auto order = [](const FeedEvent &event) {
    return std::make_tuple(-event.at, event.box.id, static_cast<int>(event.kind), event.boot_started);
  };
  std::sort(events.begin(), events.end(), [&](const FeedEvent &a, const FeedEvent &b) { return order(a) < order(b); });
  if (events.size() > count) events.resize(count);
}

}  // namespace quintara
