// What the Atom feeds tell, as plain data: events of boxes that the store
// derives from their boots, and the feed of a user or of a group.
#pragma once

#include "model/box.h"
#include "model/group.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quintara {

enum class FeedEventKind { NewRecord, Reboot, StoppedReporting };

// One event of one box. The box, the kind and the start of the boot it
// concerns name it for good: it keeps its identity in every rendering.
struct FeedEvent {
  FeedEventKind kind = FeedEventKind::Reboot;
  WebBox box;
  int64_t at = 0;            // seconds since the epoch: when it happened
  int64_t boot_started = 0;  // the boot it concerns
  // Reboot: how long the ended boot ran. NewRecord: the record it beat.
  // StoppedReporting: the uptime of the last report.
  int64_t length = 0;
};

struct FeedData {
  bool of_group = false;
  std::string user;               // a user's feed
  GroupInfo group;                // a group's feed
  std::vector<WebBox> boxes;      // the boxes whose events were read
  std::vector<FeedEvent> events;  // newest first, kMaxFeedEntries at most
};

}  // namespace quintara
