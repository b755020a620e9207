// The SQL of every read.
#include "store/read_queries.h"

#include "store/feed_events.h"

#include <algorithm>
#include <cctype>

namespace quintara {
namespace {

// The columns of a box as WebBox holds it, read by box_from_row; a query may
// name more after them, from column kBoxColumnCount on. The description is
// the operator's when quintara-admin wrote one over the box's own.
#define BOX_COLUMNS \
  "web_name, user_name, group_id, uptime, record, os, COALESCE(shown_description, description), first_seen, last_seen"
// The boxes of hidden users are left out of every list; their reports are
// still stored. Few users are hidden, so this is one lookup of the owner by
// its name for each box a query reads.
#define BOX_SHOWN "NOT EXISTS (SELECT 1 FROM users WHERE users.name = boxes.user_name AND users.hidden = 1)"
// The boxes and users the totals and groups counted that hidden users own,
// found through the index of hidden users. CROSS JOIN keeps the hidden users
// the outer loop: with a group's condition added, SQLite would otherwise walk
// every box of the group and look up each one's user.
#define HIDDEN_BOXES \
  "SELECT count(*) FROM users CROSS JOIN boxes ON boxes.user_name = users.name WHERE users.hidden = 1"
constexpr int kBoxColumnCount = 9;

WebBox box_from_row(SqliteStatement &row, int64_t seen_since) {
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

std::vector<WebBox> all_boxes(SqliteStatement &rows, int64_t seen_since) {
  std::vector<WebBox> boxes;
  StatementUse use(rows);
  while (use->step()) boxes.push_back(box_from_row(*use, seen_since));
  return boxes;
}

}  // namespace

ReadQueries::ReadQueries(SqliteConnection &db)
    : admin_change_(db, "SELECT serial, action FROM admin_changes WHERE id = 1"),
      totals_(db, "SELECT devices - (" HIDDEN_BOXES
                  "), users - (SELECT count(*) FROM users WHERE hidden = 1), groups "
                  "FROM totals"),
      groups_(db, "SELECT id, description, boxes - (" HIDDEN_BOXES
                  " AND boxes.group_id = groups.id) FROM groups "
                  "ORDER BY id"),
      group_(db, "SELECT description FROM groups WHERE id = ?1"),
      group_of_user_(
          db, "SELECT group_id FROM boxes WHERE user_name = ?1 AND " BOX_SHOWN " ORDER BY last_seen DESC LIMIT 1"),
      by_uptime_(db, "SELECT " BOX_COLUMNS " FROM boxes WHERE group_id = ?1 AND last_seen >= ?2 AND " BOX_SHOWN
                     " ORDER BY uptime DESC, mac LIMIT ?3"),
      by_record_(db, "SELECT " BOX_COLUMNS " FROM boxes WHERE group_id = ?1 AND " BOX_SHOWN
                     " ORDER BY record DESC, mac LIMIT ?2"),
      boxes_of_user_(db, "SELECT " BOX_COLUMNS " FROM boxes WHERE user_name = ?1 AND " BOX_SHOWN
                         " ORDER BY last_seen DESC, mac LIMIT ?2 OFFSET ?3"),
      box_(db, "SELECT " BOX_COLUMNS
               ", mac, COALESCE(boot_started, last_seen - uptime) FROM boxes WHERE web_name = ?1 AND " BOX_SHOWN),
      // The feeds' boxes with the start of their present boot: a user's by
      // their latest report, a group's by its ranking of records. Both come
      // from indexes the rankings and pages have already; one ordered by
      // the latest report would be rewritten by every report.
      feed_boxes_of_user_(db, "SELECT " BOX_COLUMNS
                              ", COALESCE(boot_started, last_seen - uptime), mac FROM boxes "
                              "WHERE user_name = ?1 AND " BOX_SHOWN " ORDER BY last_seen DESC, mac LIMIT ?2"),
      feed_boxes_of_group_(db, "SELECT " BOX_COLUMNS
                               ", COALESCE(boot_started, last_seen - uptime), mac FROM boxes "
                               "WHERE group_id = ?1 AND " BOX_SHOWN " ORDER BY record DESC, mac LIMIT ?2"),
      boots_(db),
      box_count_of_user_(db, "SELECT count(*) FROM boxes WHERE user_name = ?1 AND " BOX_SHOWN),
      users_by_name_(db, "SELECT name FROM users WHERE hidden = 0 ORDER BY name LIMIT ?1 OFFSET ?2"),
      user_named_(db, "SELECT name FROM users WHERE name = ?1 AND hidden = 0"),
      // The index gives the rowids that hold the text; CROSS JOIN keeps it
      // the outer loop, so a search reads the matching rows and no others.
      users_found_(db,
                   "SELECT users.name FROM user_search CROSS JOIN users ON users.rowid = user_search.rowid "
                   "WHERE user_search MATCH ?1 AND users.hidden = 0 LIMIT ?2"),
      boxes_found_(db, "SELECT " BOX_COLUMNS
                       " FROM box_search CROSS JOIN boxes ON boxes.rowid = box_search.rowid "
                       "WHERE box_search MATCH ?1 AND " BOX_SHOWN " LIMIT ?2") {}

ReadQueries::Totals ReadQueries::totals() {
  Totals counted;
  StatementUse totals(totals_);
  if (totals->step()) counted = {totals->integer(0), totals->integer(1), totals->integer(2)};
  return counted;
}

std::vector<GroupSummary> ReadQueries::groups() {
  std::vector<GroupSummary> list;
  StatementUse groups(groups_);
  while (groups->step()) {
    GroupSummary summary;
    summary.group = {static_cast<int32_t>(groups->integer(0)), groups->text(1)};
    summary.boxes = groups->integer(2);
    list.push_back(std::move(summary));
  }
  return list;
}

std::vector<WebBox> ReadQueries::uptime_ranking(int32_t group, int limit, int64_t seen_since) {
  by_uptime_.bind(1, group).bind(2, seen_since).bind(3, limit);
  return all_boxes(by_uptime_, seen_since);
}

std::vector<WebBox> ReadQueries::record_ranking(int32_t group, int limit, int64_t seen_since) {
  by_record_.bind(1, group).bind(2, limit);
  return all_boxes(by_record_, seen_since);
}

StatisticsDocumentData ReadQueries::statistics(std::optional<int32_t> group, int limit, int64_t seen_since) {
  StatisticsDocumentData data;
  Totals counted = totals();
  data.devices = counted.devices, data.users = counted.users, data.groups = counted.groups;
  for (GroupSummary &summary : groups()) data.group_list.push_back(std::move(summary.group));
  data.group = group;
  if (group) {
    data.uptime_ranking = uptime_ranking(*group, limit, seen_since);
    data.record_ranking = record_ranking(*group, limit, seen_since);
  }
  return data;
}

std::optional<int32_t> ReadQueries::group_of_user(const std::string &user) {
  StatementUse owner(group_of_user_);
  owner->bind(1, user);
  if (!owner->step()) return std::nullopt;
  return static_cast<int32_t>(owner->integer(0));
}

FrontPageData ReadQueries::front_page(int64_t seen_since) {
  FrontPageData data;
  Totals counted = totals();
  data.devices = counted.devices, data.users = counted.users, data.groups = counted.groups;
  data.group_list = groups();
  // The leaders, one index lookup each.
  for (GroupSummary &summary : data.group_list) {
    std::vector<WebBox> uptime = uptime_ranking(summary.group.id, 1, seen_since);
    std::vector<WebBox> record = record_ranking(summary.group.id, 1, seen_since);
    if (!uptime.empty()) summary.uptime_leader = uptime.front();
    if (!record.empty()) summary.record_leader = record.front();
  }
  return data;
}

std::optional<GroupPageData> ReadQueries::group_page(int32_t group, int limit, int64_t seen_since) {
  GroupPageData data;
  {
    StatementUse found(group_);
    found->bind(1, group);
    if (!found->step()) return std::nullopt;
    data.group = {group, found->text(0)};
  }
  data.limit = limit;
  data.uptime_ranking = uptime_ranking(group, limit, seen_since);
  data.record_ranking = record_ranking(group, limit, seen_since);
  return data;
}

std::optional<UserPageData> ReadQueries::user_page(const std::string &user, int64_t seen_since, int64_t page) {
  UserPageData data;
  data.user = user;
  {
    StatementUse count(box_count_of_user_);
    count->bind(1, user);
    data.box_count = count->step() ? count->integer(0) : 0;
  }
  data.span = {page, page_count(data.box_count, kMaxBoxesOfUser)};
  if (data.box_count == 0 || page < 1 || page > data.span.pages) return std::nullopt;
  boxes_of_user_.bind(1, user).bind(2, kMaxBoxesOfUser).bind(3, (page - 1) * kMaxBoxesOfUser);
  data.boxes = all_boxes(boxes_of_user_, seen_since);
  return data;
}

std::optional<UserListData> ReadQueries::user_list(int64_t page) {
  UserListData data;
  data.user_count = totals().users;
  data.span = {page, page_count(data.user_count, kUsersPerPage)};
  if (page < 1 || page > data.span.pages) return std::nullopt;
  StatementUse names(users_by_name_);
  names->bind(1, kUsersPerPage).bind(2, (page - 1) * kUsersPerPage);
  while (names->step()) data.users.push_back(names->text(0));
  return data;
}

namespace {

// The text as one FTS5 string: in double quotes, its own doubled, so that no
// character of it is read as the query language's (AND, *, ^, NEAR...).
std::string fts_string(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// A to Z in either case; the index matched every script's case already, the
// order only puts the names that start with the text first.
bool starts_with_folded(const std::string &text, const std::string &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// What starts with the text first, then by name (or description).
template <typename Found>
void order_found(std::vector<Found> &found, const std::string &text, const std::string &(*name)(const Found &)) {
  std::stable_sort(found.begin(), found.end(), [&](const Found &a, const Found &b) {
    bool a_first = starts_with_folded(name(a), text), b_first = starts_with_folded(name(b), text);
    if (a_first != b_first) return a_first;
    return name(a) < name(b);
  });
}

const std::string &user_name(const std::string &user) { return user; }
const std::string &box_description(const WebBox &box) { return box.description; }

}  // namespace

SearchData ReadQueries::search(const std::string &text, int limit, int64_t seen_since) {
  SearchData data;
  data.query = text;
  const std::string match = fts_string(text);
  {
    StatementUse found(users_found_);
    found->bind(1, match).bind(2, limit + 1);
    while (found->step()) data.users.push_back(found->text(0));
  }
  data.more_users = data.users.size() > static_cast<size_t>(limit);
  if (data.more_users) data.users.resize(limit);
  order_found(data.users, text, user_name);
  // The one user named exactly so comes first, even among many matches.
  {
    StatementUse named(user_named_);
    named->bind(1, text);
    if (named->step()) {
      auto at = std::find(data.users.begin(), data.users.end(), text);
      if (at != data.users.end()) data.users.erase(at);
      data.users.insert(data.users.begin(), text);
      if (data.users.size() > static_cast<size_t>(limit)) {
        data.users.resize(limit);
        data.more_users = true;
      }
    }
  }
  boxes_found_.bind(1, match).bind(2, limit + 1);
  data.boxes = all_boxes(boxes_found_, seen_since);
  data.more_boxes = data.boxes.size() > static_cast<size_t>(limit);
  if (data.more_boxes) data.boxes.resize(limit);
  order_found(data.boxes, text, box_description);
  return data;
}

std::optional<BoxPageData> ReadQueries::box_page(const std::string &name, int64_t seen_since, int64_t page) {
  BoxPageData data;
  std::string mac;
  Boot present;
  {
    StatementUse box(box_);
    box->bind(1, name);
    if (!box->step()) return std::nullopt;
    data.box = box_from_row(*box, seen_since);
    mac = box->text(kBoxColumnCount);
    present = {box->integer(kBoxColumnCount + 1), data.box.uptime, data.box.reporting};
  }
  {
    StatementUse group(group_);
    group->bind(1, data.box.group);
    if (group->step()) data.group_description = group->text(0);
  }
  // The present boot lives in the box's own row, after the ended ones: the
  // first page shows it and the latest ended boots, each next page the
  // ended boots before those.
  data.boot_count = boots_.ended_boot_count(mac) + 1;
  data.span = {page, page_count(data.boot_count, kMaxBootsShown)};
  if (page < 1 || page > data.span.pages) return std::nullopt;
  data.boots = boots_.latest_ended_boots(mac, page == 1 ? kMaxBootsShown - 1 : kMaxBootsShown,
                                         page == 1 ? 0 : (page - 1) * kMaxBootsShown - 1);
  if (page == 1) data.boots.push_back(present);
  return data;
}

std::optional<WebBox> ReadQueries::box(const std::string &name, int64_t seen_since) {
  StatementUse box(box_);
  box->bind(1, name);
  if (!box->step()) return std::nullopt;
  return box_from_row(*box, seen_since);
}

void ReadQueries::read_feed(SqliteStatement &boxes, int64_t seen_since, int64_t window, FeedData &feed) {
  std::vector<std::pair<int64_t, std::string>> boots_of;  // each box's present boot start and MAC
  {
    StatementUse rows(boxes);
    rows->bind(2, kMaxFeedBoxes);
    while (rows->step()) {
      feed.boxes.push_back(box_from_row(*rows, seen_since));
      boots_of.emplace_back(rows->integer(kBoxColumnCount), rows->text(kBoxColumnCount + 1));
    }
  }
  // Each box tells at most the feed's length of boots, newest first, and
  // reads one more for the best before the oldest of them.
  for (size_t i = 0; i < feed.boxes.size(); ++i) {
    std::vector<EndedBoot> ended = boots_.latest_ended_boots_with_records(boots_of[i].second, kMaxFeedEntries + 1);
    add_box_events(feed.boxes[i], boots_of[i].first, ended, kMaxFeedEntries, window, feed.events);
    keep_newest_events(feed.events, kMaxFeedEntries);
  }
}

std::optional<FeedData> ReadQueries::user_feed(const std::string &user, int64_t seen_since, int64_t window) {
  FeedData feed;
  feed.user = user;
  feed_boxes_of_user_.bind(1, user);
  read_feed(feed_boxes_of_user_, seen_since, window, feed);
  if (feed.boxes.empty()) return std::nullopt;
  return feed;
}

std::optional<FeedData> ReadQueries::group_feed(int32_t group, int64_t seen_since, int64_t window) {
  FeedData feed;
  feed.of_group = true;
  {
    StatementUse found(group_);
    found->bind(1, group);
    if (!found->step()) return std::nullopt;
    feed.group = {group, found->text(0)};
  }
  feed_boxes_of_group_.bind(1, group);
  read_feed(feed_boxes_of_group_, seen_since, window, feed);
  return feed;
}

std::pair<int64_t, std::string> ReadQueries::admin_change() {
  StatementUse change(admin_change_);
  if (!change->step()) return {0, std::string()};
  return {change->integer(0), change->text(1)};
}

}  // namespace quintara
