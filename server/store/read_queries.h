// Every read of the statistics database, each query and its column list in
// one place: the viewer's documents and the web's pages read the same
// totals, groups and rankings, and a box always as the same record (WebBox).
// Prepared once per read connection; runs inside the snapshot the store
// opened for one read.
#pragma once

#include "model/feeds.h"
#include "model/pages.h"
#include "model/statistics.h"
#include "store/boot_history.h"
#include "store/sqlite_handle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quintara {

class ReadQueries {
 public:
  explicit ReadQueries(SqliteConnection &db);

  // `seen_since`: boxes last seen before it are not reporting now, and out
  // of the uptime ranking.
  StatisticsDocumentData statistics(std::optional<int32_t> group, int limit, int64_t seen_since);
  // The group of the user's most recently seen box.
  std::optional<int32_t> group_of_user(const std::string &user);

  FrontPageData front_page(int64_t seen_since);
  // None when the group, user or box is not known.
  std::optional<GroupPageData> group_page(int32_t group, int limit, int64_t seen_since);
  // A user's boxes and a box's boots come in pages (1 up); none past the last.
  std::optional<UserPageData> user_page(const std::string &user, int64_t seen_since, int64_t page = 1);
  std::optional<BoxPageData> box_page(const std::string &name, int64_t seen_since, int64_t page = 1);
  // The users shown on the site, by name, kUsersPerPage a page; none past the
  // last page (the first one always is).
  std::optional<UserListData> user_list(int64_t page);
  // The users whose name and the boxes whose description hold `text` (at
  // least kMinSearchCharacters characters), in any case, up to `limit` of
  // each: a user named exactly so first, then those whose text starts with
  // it, then by name.
  SearchData search(const std::string &text, int limit, int64_t seen_since);
  // A box alone, by its public name, for its badge.
  std::optional<WebBox> box(const std::string &name, int64_t seen_since);
  // The newest events of the user's boxes, or of the group's kMaxFeedBoxes
  // boxes with the best records; `window` as `seen_since` is to now.
  // None when the user has no box shown or the group is not known.
  std::optional<FeedData> user_feed(const std::string &user, int64_t seen_since, int64_t window);
  std::optional<FeedData> group_feed(int32_t group, int64_t seen_since, int64_t window);
  // quintara-admin's change counter and its last change's description.
  std::pair<int64_t, std::string> admin_change();

 private:
  struct Totals {
    int64_t devices = 0, users = 0, groups = 0;
  };
  Totals totals();
  std::vector<GroupSummary> groups();  // without their leaders
  std::vector<WebBox> uptime_ranking(int32_t group, int limit, int64_t seen_since);
  std::vector<WebBox> record_ranking(int32_t group, int limit, int64_t seen_since);
  // Reads the boxes `boxes` names (bound but for the limit, ?2) into `feed`
  // with their events.
  void read_feed(SqliteStatement &boxes, int64_t seen_since, int64_t window, FeedData &feed);

  SqliteStatement admin_change_, totals_, groups_, group_, group_of_user_, by_uptime_, by_record_, boxes_of_user_, box_;
  SqliteStatement feed_boxes_of_user_, feed_boxes_of_group_;
  BootHistoryReader boots_;
  SqliteStatement box_count_of_user_, users_by_name_, user_named_, users_found_, boxes_found_;
};

}  // namespace quintara
