// SQLite-backed statistics store: one writing connection behind a mutex,
// read connections lent out one read at a time.
#include "store/stats_store.h"

#include "store/read_queries.h"
#include "store/schema.h"
#include "store/sqlite_handle.h"

#include <unordered_set>
#include <utility>

namespace quintara {
namespace {

// Each frame of the write-ahead log is one page after a header of this size.
constexpr int64_t kWalFrameHeaderBytes = 24;

void open_for_writing(SqliteConnection &db, const StoreSettings &settings) {
  db.execute("PRAGMA journal_mode=WAL");
  // NORMAL syncing in WAL mode loses no committed transaction when the
  // process dies, only on power loss.
  db.execute("PRAGMA synchronous=NORMAL");
  db.execute(("PRAGMA cache_size=-" + std::to_string(settings.writer_cache_bytes / 1024)).c_str());
  // The store checkpoints itself (checkpoint_if_due). After a checkpoint the
  // log is written again from its start, and a log file that had grown past
  // the checkpoint size is cut back to it.
  db.execute("PRAGMA wal_autocheckpoint=0");
  db.execute(("PRAGMA journal_size_limit=" + std::to_string(settings.wal_checkpoint_bytes)).c_str());
  prepare_schema(db);
}

bool forbid_writes(SqliteConnection &db) {
  db.execute("PRAGMA query_only=1");
  return true;
}

int count_wal_frames(void *frames, sqlite3 *, const char *, int count) {
  *static_cast<int *>(frames) = count;
  return SQLITE_OK;
}

}  // namespace

struct StatsStore::Writer {
  Writer(const std::string &path, const StoreSettings &settings, const VerifiedPasswordCache &passwords,
         ClientLimits &limits)
      : db(path),
        ready((open_for_writing(db, settings), true)),
        reports(db, passwords, settings.policy, limits),
        // A group named again after it was set aside counts the boxes it kept.
        name_group(db,
                   "INSERT INTO groups(id, description, boxes) "
                   "VALUES(?1, ?2, (SELECT count(*) FROM boxes WHERE group_id = ?1)) "
                   "ON CONFLICT(id) DO UPDATE SET description = excluded.description") {
    SqliteStatement size(db, "PRAGMA page_size");
    page_size = size.step() ? size.integer(0) : 4096;
    size.reset();
    sqlite3_wal_hook(db.get(), count_wal_frames, &wal_frames);
  }

  SqliteConnection db;
  bool ready;
  ReportWriter reports;
  SqliteStatement name_group;
  int64_t page_size = 4096;
  int wal_frames = 0;  // frames in the log after the last commit
};

struct StatsStore::Reader {
  explicit Reader(const std::string &path) : db(path), read_only(forbid_writes(db)), queries(db) {}

  SqliteConnection db;
  bool read_only;
  ReadQueries queries;
};

StatsStore::StatsStore(std::string path, StoreSettings settings)
    : path_(std::move(path)),
      settings_(settings),
      limits_(settings_.policy),
      writer_(std::make_unique<Writer>(path_, settings_, passwords_, limits_)) {
  follow_admin_changes();  // the count to compare with from now on
}

StatsStore::~StatsStore() = default;

StatsStore::Writer &StatsStore::writer() {
  if (!writer_) writer_ = std::make_unique<Writer>(path_, settings_, passwords_, limits_);
  return *writer_;
}

std::vector<ReportResult> StatsStore::record_reports(const std::vector<TimedReport> &reports) {
  std::lock_guard<std::mutex> lock(writer_mutex_);
  std::vector<ReportResult> results;
  AfterCommit after;
  try {
    Writer &w = writer();
    // IMMEDIATE takes the write lock at once, so every password check and
    // update sees the state the reports before it left.
    Transaction transaction(w.db, "BEGIN IMMEDIATE");
    for (const TimedReport &report : reports) results.push_back(w.reports.record_report(report, after));
    transaction.commit();
  } catch (...) {
    // Whatever state the connection is in now, the next transaction starts
    // on a fresh one: a full disk or an I/O error must not stick.
    writer_.reset();
    throw;
  }
  for (const AfterCommit::CheckedPassword &checked : after.checked_passwords)
    passwords_.remember(checked.report->user, checked.report->password, checked.matches);
  for (const GenerationKey &key : after.changed) generations_.advance(key);
  for (const TimedReport *added : after.registrations)
    if (!added->client.empty()) limits_.registrations_by_address.spend(added->client, added->now);
  checkpoint_if_due(*writer_);
  return results;
}

ReportResult StatsStore::record_report(const BoxReport &report, int64_t now) {
  return record_reports({TimedReport{report, now, std::string()}}).front();
}

void StatsStore::checkpoint_if_due(Writer &w) {
  int64_t log_bytes = static_cast<int64_t>(w.wal_frames) * (kWalFrameHeaderBytes + w.page_size);
  if (log_bytes <= settings_.wal_checkpoint_bytes) return;
  int log_frames = 0, copied = 0;
  // RESTART waits (busy timeout) for readers of older snapshots, so that the
  // next transaction writes the log from its start again; when it cannot
  // finish, the log stays and the next commit tries again. Reusing the file
  // costs less than growing it anew after each checkpoint.
  if (sqlite3_wal_checkpoint_v2(w.db.get(), nullptr, SQLITE_CHECKPOINT_RESTART, &log_frames, &copied) == SQLITE_OK)
    w.wal_frames = 0;
}

void StatsStore::describe_group(int32_t id, const std::string &description) {
  std::lock_guard<std::mutex> lock(writer_mutex_);
  StatementUse name(writer().name_group);
  name->bind(1, id).bind(2, description).step();
  generations_.advance(DocumentGenerations::totals());
}

int StatsStore::settle_groups(const std::optional<std::vector<GroupInfo>> &listed) {
  std::lock_guard<std::mutex> lock(writer_mutex_);
  Writer &w = writer();
  Transaction transaction(w.db, "BEGIN IMMEDIATE");
  std::vector<int32_t> set_aside;
  if (listed) {
    std::unordered_set<int32_t> named;
    for (const GroupInfo &group : *listed) {
      StatementUse name(w.name_group);
      name->bind(1, group.id).bind(2, group.description).step();
      named.insert(group.id);
    }
    SqliteStatement all(w.db, "SELECT id FROM groups");
    while (all.step())
      if (named.count(static_cast<int32_t>(all.integer(0))) == 0)
        set_aside.push_back(static_cast<int32_t>(all.integer(0)));
  } else {
    SqliteStatement beyond(w.db, "SELECT id FROM groups ORDER BY boxes DESC, id LIMIT -1 OFFSET ?1");
    beyond.bind(1, settings_.policy.max_groups);
    while (beyond.step()) set_aside.push_back(static_cast<int32_t>(beyond.integer(0)));
  }
  SqliteStatement remove(w.db, "DELETE FROM groups WHERE id = ?1");
  for (int32_t id : set_aside) {
    remove.bind(1, id).step();
    remove.reset();
  }
  transaction.commit();
  settings_.policy.groups_closed = listed.has_value();
  w.reports.forget_groups();
  // The group list is in every document; the groups set aside rank nothing
  // that changed.
  generations_.advance(DocumentGenerations::totals());
  return static_cast<int>(set_aside.size());
}

std::unique_ptr<StatsStore::Reader> StatsStore::borrow_reader() {
  {
    std::lock_guard<std::mutex> lock(readers_mutex_);
    if (!idle_readers_.empty()) {
      std::unique_ptr<Reader> reader = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return reader;
    }
  }
  return std::make_unique<Reader>(path_);
}

void StatsStore::give_back(std::unique_ptr<Reader> reader) {
  std::lock_guard<std::mutex> lock(readers_mutex_);
  idle_readers_.push_back(std::move(reader));
}

// One snapshot on a borrowed connection for one read: all a document or
// page shows is from the same moment.
template <typename Read>
auto StatsStore::read(Read read) {
  std::unique_ptr<Reader> reader = borrow_reader();
  Transaction snapshot(reader->db, "BEGIN");
  auto data = read(reader->queries);
  snapshot.commit();
  give_back(std::move(reader));
  return data;
}

std::optional<std::string> StatsStore::follow_admin_changes() {
  std::lock_guard<std::mutex> admin_lock(admin_mutex_);
  std::pair<int64_t, std::string> last = read([](ReadQueries &queries) { return queries.admin_change(); });
  if (admin_serial_ < 0) admin_serial_ = last.first;
  if (last.first == admin_serial_) return std::nullopt;
  int64_t count = last.first - admin_serial_;
  admin_serial_ = last.first;
  if (count > 1) last.second += " (the last of " + std::to_string(count) + " changes)";
  {
    std::lock_guard<std::mutex> lock(writer_mutex_);
    passwords_.forget_all();
  }
  generations_.advance_all();
  return last.second;
}

std::optional<int32_t> StatsStore::group_of_user(const std::string &user) {
  return read([&](ReadQueries &queries) { return queries.group_of_user(user); });
}

StatisticsDocumentData StatsStore::statistics(std::optional<int32_t> group, int limit, int64_t seen_since) {
  return read([&](ReadQueries &queries) { return queries.statistics(group, limit, seen_since); });
}

FrontPageData StatsStore::front_page(int64_t seen_since) {
  return read([&](ReadQueries &queries) { return queries.front_page(seen_since); });
}

std::optional<GroupPageData> StatsStore::group_page(int32_t group, int limit, int64_t seen_since) {
  return read([&](ReadQueries &queries) { return queries.group_page(group, limit, seen_since); });
}

std::optional<UserPageData> StatsStore::user_page(const std::string &user, int64_t seen_since, int64_t page) {
  return read([&](ReadQueries &queries) { return queries.user_page(user, seen_since, page); });
}

std::optional<UserListData> StatsStore::user_list(int64_t page) {
  return read([&](ReadQueries &queries) { return queries.user_list(page); });
}

SearchData StatsStore::search(const std::string &text, int limit, int64_t seen_since) {
  return read([&](ReadQueries &queries) { return queries.search(text, limit, seen_since); });
}

std::optional<BoxPageData> StatsStore::box_page(const std::string &name, int64_t seen_since, int64_t page) {
  return read([&](ReadQueries &queries) { return queries.box_page(name, seen_since, page); });
}

std::optional<WebBox> StatsStore::box(const std::string &name, int64_t seen_since) {
  return read([&](ReadQueries &queries) { return queries.box(name, seen_since); });
}

std::optional<FeedData> StatsStore::user_feed(const std::string &user, int64_t seen_since, int64_t window) {
  return read([&](ReadQueries &queries) { return queries.user_feed(user, seen_since, window); });
}

std::optional<FeedData> StatsStore::group_feed(int32_t group, int64_t seen_since, int64_t window) {
  return read([&](ReadQueries &queries) { return queries.group_feed(group, seen_since, window); });
}

}  // namespace quintara
