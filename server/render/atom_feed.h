// The Atom feeds of a user and of a group: their boxes' new records, reboots
// and silences, newest first.
#pragma once

#include "model/feeds.h"

#include <string>
#include <string_view>

namespace quintara {

// Links are the site's paths under `base_path`, relative to the feed's own
// host (a page knows its path, never the name it was reached by); every id
// is a urn:uuid made from what the entry is, so it stays the same in every
// rendering and on every host.
std::string render_atom_feed(const FeedData &feed, std::string_view base_path);

}  // namespace quintara
