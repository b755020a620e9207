// SQL of the web's pages.
#include "store/web_reads.h"

#include <algorithm>

namespace quintara {
namespace {

// web_box reads these columns by position 0 to 8, and box_ appends the MAC and the boot start as
// columns 9 and 10.
#define WEB_BOX_COLUMNS "web_name, user_name, group_id, uptime, record, os, description, first_seen, last_seen"

// reporting is derived from the time, for example last_seen 1000 with seen_since 900 gives true,
// and with seen_since 1001 gives false.
WebBox web_box(SqliteStatement &row, int64_t seen_since) {
  WebBox box;
  box.id = row.text(0);
  box.user = row.text(1);
  box.group = static_cast<int32_t>(row.integer(2));
  box.uptime = row.integer(3);
  box.record = row.integer(4);
  box.os = row.text(5);
  box.description = row.text(6);
  box.first_seen = row.integer(7);
  box.last_seen = row.integer(8);
  box.reporting = box.last_seen >= seen_since;
  return box;
}

// The caller binds before calling; StatementUse rewinds the statement and clears its bindings
// however the loop ends.
std::vector<WebBox> all_rows(SqliteStatement &rows, int64_t seen_since) {
  std::vector<WebBox> boxes;
  StatementUse use(rows);
  while (use->step()) boxes.push_back(web_box(*use, seen_since));
  return boxes;
}

}  // namespace

WebReads::WebReads(SqliteConnection &db)
    : totals_(db, "SELECT devices, users, groups FROM totals"),
      groups_(db, "SELECT id, description, boxes FROM groups ORDER BY id"),
      group_(db, "SELECT description FROM groups WHERE id = ?1"),
      by_uptime_(db, "SELECT " WEB_BOX_COLUMNS
                     " FROM boxes WHERE group_id = ?1 AND last_seen >= ?2 ORDER BY uptime DESC, mac LIMIT ?3"),
      by_record_(db, "SELECT " WEB_BOX_COLUMNS " FROM boxes WHERE group_id = ?1 ORDER BY record DESC, mac LIMIT ?2"),
      boxes_of_user_(
          db, "SELECT " WEB_BOX_COLUMNS " FROM boxes WHERE user_name = ?1 ORDER BY last_seen DESC, mac LIMIT ?2"),
      box_(db, "SELECT " WEB_BOX_COLUMNS
               ", mac, COALESCE(boot_started, last_seen - uptime) FROM boxes WHERE web_name = ?1"),
      boots_(db, "SELECT started, length FROM boots WHERE mac = ?1 ORDER BY started DESC LIMIT ?2"),
      boot_count_(db, "SELECT count(*) FROM boots WHERE mac = ?1") {}

// When totals has no row, the three counts stay at their defaults.
FrontPageData WebReads::front_page(int64_t seen_since) {
  FrontPageData data;
  {
    StatementUse totals(totals_);
    if (totals->step()) {
      data.devices = totals->integer(0);
      data.users = totals->integer(1);
      data.groups = totals->integer(2);
    }
  }
  {
    StatementUse groups(groups_);
    while (groups->step()) {
      GroupSummary summary;
      summary.group = {static_cast<int32_t>(groups->integer(0)), groups->text(1)};
      summary.boxes = groups->integer(2);
      data.group_list.push_back(std::move(summary));
    }
  }
  // The leaders, one index lookup each.
  for (GroupSummary &summary : data.group_list) {
    // LIMIT 1 yields only the leader; the uptime leader must still be reporting, while the record
    // leader can be any box of the group.
    by_uptime_.bind(1, summary.group.id).bind(2, seen_since).bind(3, 1);
    std::vector<WebBox> uptime = all_rows(by_uptime_, seen_since);
    by_record_.bind(1, summary.group.id).bind(2, 1);
    std::vector<WebBox> record = all_rows(by_record_, seen_since);
    if (!uptime.empty()) summary.uptime_leader = uptime.front();
    if (!record.empty()) summary.record_leader = record.front();
  }
  return data;
}

std::optional<GroupPageData> WebReads::group_page(int32_t group, int limit, int64_t seen_since) {
  GroupPageData data;
  {
    StatementUse found(group_);
    found->bind(1, group);
    // An unknown group gives none before any ranking is read.
    if (!found->step()) return std::nullopt;
    data.group = {group, found->text(0)};
  }
  data.limit = limit;
  by_uptime_.bind(1, group).bind(2, seen_since).bind(3, limit);
  data.uptime_ranking = all_rows(by_uptime_, seen_since);
  by_record_.bind(1, group).bind(2, limit);
  // by_record_ has no last_seen filter, so boxes that no longer report still rank by their best
  // uptime.
  data.record_ranking = all_rows(by_record_, seen_since);
  return data;
}

std::optional<UserPageData> WebReads::user_page(const std::string &user, int64_t seen_since) {
  UserPageData data;
  data.user = user;
  // A user is known only through their boxes, so one with no boxes gives none; at most
  // kMaxBoxesOfUser boxes are read, most recently seen first.
  boxes_of_user_.bind(1, user).bind(2, kMaxBoxesOfUser);
  data.boxes = all_rows(boxes_of_user_, seen_since);
  if (data.boxes.empty()) return std::nullopt;
  return data;
}

std::optional<BoxPageData> WebReads::box_page(const std::string &name, int64_t seen_since) {
  BoxPageData data;
  std::string mac;
  Boot present;
  {
    StatementUse box(box_);
    box->bind(1, name);
    if (!box->step()) return std::nullopt;
    data.box = web_box(*box, seen_since);
    mac = box->text(9);
    // The present boot starts at boot_started or, when that is NULL, at last_seen minus uptime,
    // for example 5000 minus 1200 gives 3800; its length is the uptime.
    present = {box->integer(10), data.box.uptime, data.box.reporting};
  }
  {
    StatementUse group(group_);
    group->bind(1, data.box.group);
    // When the box's group row is gone, the description stays at its default.
    if (group->step()) data.group_description = group->text(0);
  }
  {
    StatementUse count(boot_count_);
    count->bind(1, mac);
    // The +1 counts the present boot, which has no row in boots: 3 ended boots give 4.
    data.boot_count = (count->step() ? count->integer(0) : 0) + 1;
  }
  {
    // The ended boots, newest first from the index, then turned to oldest
    // first; the present boot lives in the box's own row.
    StatementUse boots(boots_);
    // One less than kMaxBootsShown, so that with the present boot appended the list holds at most
    // kMaxBootsShown.
    boots->bind(1, mac).bind(2, kMaxBootsShown - 1);
    while (boots->step()) data.boots.push_back({boots->integer(0), boots->integer(1), false});
  }
  // Reversing gives oldest first, so the present boot pushed next comes last.
  std::reverse(data.boots.begin(), data.boots.end());
  data.boots.push_back(present);
  return data;
}

}  // namespace quintara
