// The web's reads of the statistics database: what each page and JSON
// document shows, as the plain data of web_model.h. Runs on one of the
// store's read connections, inside the snapshot the store opened.
#pragma once

#include "model/web_model.h"
#include "store/sqlite_handle.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quintara {

constexpr int kMaxBoxesOfUser = 100;  // boxes on a user's page, the latest reports first
constexpr int kMaxBootsShown = 100;   // boots on a box's page, the latest ones

class WebReads {
 public:
  explicit WebReads(SqliteConnection &db);

  // `seen_since`: boxes last seen before it are not reporting now.
  FrontPageData front_page(int64_t seen_since);
  // None when the group, user or box is not known.
  std::optional<GroupPageData> group_page(int32_t group, int limit, int64_t seen_since);
  std::optional<UserPageData> user_page(const std::string &user, int64_t seen_since);
  std::optional<BoxPageData> box_page(const std::string &name, int64_t seen_since);

 private:
  SqliteStatement totals_, groups_, group_, by_uptime_, by_record_, boxes_of_user_, box_, boots_, boot_count_;
};

}  // namespace quintara
