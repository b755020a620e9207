// SQLite-backed statistics store.
#include "store/stats_store.h"

#include "store/box_names.h"
#include "store/password_hash.h"
#include "store/sqlite_handle.h"
#include "store/web_reads.h"

#include <cstdio>
#include <unordered_set>
#include <utility>

namespace quintara {
namespace {

constexpr const char *kSchema = R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS users(
  name TEXT PRIMARY KEY NOT NULL,
  password_hash TEXT NOT NULL,
  registered INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS groups(
  id INTEGER PRIMARY KEY,
  description TEXT NOT NULL,
  boxes INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS boxes(
  mac TEXT PRIMARY KEY NOT NULL,
  user_name TEXT NOT NULL,
  group_id INTEGER NOT NULL,
  uptime INTEGER NOT NULL,
  record INTEGER NOT NULL,
  os TEXT NOT NULL,
  description TEXT NOT NULL,
  reboots INTEGER NOT NULL,
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  web_name TEXT,
  boot_started INTEGER);
CREATE INDEX IF NOT EXISTS boxes_by_uptime ON boxes(group_id, uptime DESC, mac);
CREATE INDEX IF NOT EXISTS boxes_by_record ON boxes(group_id, record DESC, mac);
CREATE INDEX IF NOT EXISTS boxes_by_user ON boxes(user_name, last_seen);
-- The totals of every document, kept by triggers in the same transactions,
-- since counting a million boxes for each document would be slow.
CREATE TABLE IF NOT EXISTS totals(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  devices INTEGER NOT NULL,
  users INTEGER NOT NULL,
  groups INTEGER NOT NULL);
INSERT OR IGNORE INTO totals VALUES(1,
  (SELECT count(*) FROM boxes), (SELECT count(*) FROM users), (SELECT count(*) FROM groups));
CREATE TRIGGER IF NOT EXISTS box_added AFTER INSERT ON boxes BEGIN UPDATE totals SET devices = devices + 1; END;
CREATE TRIGGER IF NOT EXISTS box_removed AFTER DELETE ON boxes BEGIN UPDATE totals SET devices = devices - 1; END;
CREATE TRIGGER IF NOT EXISTS user_added AFTER INSERT ON users BEGIN UPDATE totals SET users = users + 1; END;
CREATE TRIGGER IF NOT EXISTS user_removed AFTER DELETE ON users BEGIN UPDATE totals SET users = users - 1; END;
CREATE TRIGGER IF NOT EXISTS group_added AFTER INSERT ON groups BEGIN UPDATE totals SET groups = groups + 1; END;
CREATE TRIGGER IF NOT EXISTS group_removed AFTER DELETE ON groups BEGIN UPDATE totals SET groups = groups - 1; END;
COMMIT;
)sql";

// What the web shows beyond the documents, for databases of any age (the
// columns it needs are added first by add_web_columns): the boxes' public
// names, their ended boots, and the number of boxes in each group kept by
// triggers like the totals.
constexpr const char *kWebSchema = R"sql(
BEGIN;
CREATE UNIQUE INDEX IF NOT EXISTS boxes_by_web_name ON boxes(web_name);
CREATE TABLE IF NOT EXISTS boots(
  mac TEXT NOT NULL,
  started INTEGER NOT NULL,
  length INTEGER NOT NULL,
  last_seen INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS boots_by_box ON boots(mac, started);
CREATE TRIGGER IF NOT EXISTS box_counted AFTER INSERT ON boxes BEGIN
  UPDATE groups SET boxes = boxes + 1 WHERE id = NEW.group_id; END;
CREATE TRIGGER IF NOT EXISTS box_uncounted AFTER DELETE ON boxes BEGIN
  UPDATE groups SET boxes = boxes - 1 WHERE id = OLD.group_id; END;
CREATE TRIGGER IF NOT EXISTS box_moved AFTER UPDATE OF group_id ON boxes WHEN OLD.group_id <> NEW.group_id BEGIN
  UPDATE groups SET boxes = boxes - 1 WHERE id = OLD.group_id;
  UPDATE groups SET boxes = boxes + 1 WHERE id = NEW.group_id; END;
COMMIT;
)sql";

constexpr const char *kRankedColumns = "user_name, uptime, record, os, description, group_id, last_seen";

RankedBox ranked_box(SqliteStatement &row) {
  RankedBox box;
  box.user = row.text(0);
  box.uptime = row.integer(1);
  box.record = row.integer(2);
  box.os = row.text(3);
  box.description = row.text(4);
  box.group = static_cast<int32_t>(row.integer(5));
  box.last_seen = row.integer(6);
  return box;
}

bool has_column(SqliteConnection &db, const char *table, const char *column) {
  SqliteStatement columns(db,
                          (std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1").c_str());
  columns.bind(1, std::string_view(column));
  bool found = columns.step();
  columns.reset();
  return found;
}

// A database of an older server keeps passwords in clear: each becomes its
// hash, in a new table that takes the old one's place. The clear text must
// not stay behind in freed pages or in the log either, so deleted content is
// overwritten, the file rebuilt and the log emptied.
void hash_clear_passwords(SqliteConnection &db) {
  if (!has_column(db, "users", "password")) return;
  db.execute("PRAGMA secure_delete=ON");
  {
    Transaction migration(db, "BEGIN IMMEDIATE");
    db.execute(
        "CREATE TABLE users_hashed(name TEXT PRIMARY KEY NOT NULL, password_hash TEXT NOT NULL, "
        "registered INTEGER NOT NULL)");
    SqliteStatement old_users(db, "SELECT name, password, registered FROM users");
    SqliteStatement add(db, "INSERT INTO users_hashed(name, password_hash, registered) VALUES(?1, ?2, ?3)");
    long count = 0;
    while (old_users.step()) {
      add.bind(1, old_users.text(0)).bind(2, hash_password(old_users.text(1))).bind(3, old_users.integer(2));
      add.step();
      add.reset();
      ++count;
    }
    old_users.reset();
    // Dropping the table drops its triggers; the schema makes them again.
    db.execute("DROP TABLE users");
    db.execute("ALTER TABLE users_hashed RENAME TO users");
    migration.commit();
    std::fprintf(stderr, "quintara-server: the passwords of %ld users are now stored as hashes\n", count);
  }
  db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  db.execute("VACUUM");
  db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  db.execute("PRAGMA secure_delete=OFF");
}

// A database of a server before the web: its groups get their number of
// boxes, its boxes the columns of their public name and of the start of their
// present boot (until a box starts again, the start is taken as its last
// report's time less its uptime). Runs once; later starts find the columns.
void add_web_columns(SqliteConnection &db) {
  bool boxes = has_column(db, "boxes", "web_name");
  bool groups = has_column(db, "groups", "boxes");
  if (boxes && groups) return;
  Transaction migration(db, "BEGIN IMMEDIATE");
  if (!groups) {
    db.execute("ALTER TABLE groups ADD COLUMN boxes INTEGER NOT NULL DEFAULT 0");
    db.execute("UPDATE groups SET boxes = (SELECT count(*) FROM boxes WHERE group_id = groups.id)");
  }
  if (!boxes) {
    db.execute("ALTER TABLE boxes ADD COLUMN web_name TEXT");
    db.execute("ALTER TABLE boxes ADD COLUMN boot_started INTEGER");
  }
  migration.commit();
}

// Boxes without a public name (of an older database, or written by another
// program) get one; the index on the names finds them at once when there are
// none.
void name_unnamed_boxes(SqliteConnection &db) {
  Transaction naming(db, "BEGIN IMMEDIATE");
  SqliteStatement unnamed(db, "SELECT mac FROM boxes WHERE web_name IS NULL");
  SqliteStatement name(db, "UPDATE boxes SET web_name = ?2 WHERE mac = ?1");
  std::vector<std::string> macs;
  while (unnamed.step()) macs.push_back(unnamed.text(0));
  unnamed.reset();
  for (const std::string &mac : macs) {
    name.bind(1, mac).bind(2, new_box_name()).step();
    name.reset();
  }
  naming.commit();
}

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
  hash_clear_passwords(db);
  db.execute(kSchema);
  add_web_columns(db);
  db.execute(kWebSchema);
  name_unnamed_boxes(db);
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
  Writer(const std::string &path, const StoreSettings &settings)
      : db(path),
        ready((open_for_writing(db, settings), true)),
        find_user(db, "SELECT password_hash FROM users WHERE name = ?1"),
        add_user(db, "INSERT INTO users(name, password_hash, registered) VALUES(?1, ?2, ?3)"),
        add_group(db,
                  "INSERT INTO groups(id, description) VALUES(?1, 'Group ' || ?1) "
                  "ON CONFLICT(id) DO NOTHING"),
        name_group(db,
                   "INSERT INTO groups(id, description) VALUES(?1, ?2) "
                   "ON CONFLICT(id) DO UPDATE SET description = excluded.description"),
        find_box(db,
                 "SELECT uptime, record, group_id, user_name, COALESCE(boot_started, last_seen - uptime), last_seen "
                 "FROM boxes WHERE mac = ?1"),
        // A new box gets its public name (?10); a known one keeps its own, and
        // its boot's start changes only when it started again.
        store_box(db,
                  "INSERT INTO boxes(mac, user_name, group_id, uptime, record, os, description, reboots, "
                  "first_seen, last_seen, web_name, boot_started) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?8, NULLIF(?10, ''), ?8 - ?4) "
                  "ON CONFLICT(mac) DO UPDATE SET user_name = excluded.user_name, group_id = excluded.group_id, "
                  "uptime = excluded.uptime, record = excluded.record, os = excluded.os, "
                  "description = excluded.description, reboots = reboots + ?9, last_seen = excluded.last_seen, "
                  "boot_started = CASE WHEN ?9 THEN excluded.boot_started ELSE boot_started END"),
        // The usual report: same owner, same group, no new record. Naming
        // fewer columns spares SQLite the indexes of the others.
        refresh_box(db,
                    "UPDATE boxes SET uptime = ?2, os = ?3, description = ?4, reboots = reboots + ?5, last_seen = ?6, "
                    "boot_started = CASE WHEN ?5 THEN ?6 - ?2 ELSE boot_started END WHERE mac = ?1"),
        end_boot(db, "INSERT INTO boots(mac, started, length, last_seen) VALUES(?1, ?2, ?3, ?4)"),
        name_taken(db, "SELECT 1 FROM boxes WHERE web_name = ?1") {
    SqliteStatement size(db, "PRAGMA page_size");
    page_size = size.step() ? size.integer(0) : 4096;
    size.reset();
    sqlite3_wal_hook(db.get(), count_wal_frames, &wal_frames);
  }

  SqliteConnection db;
  bool ready;
  SqliteStatement find_user, add_user, add_group, name_group, find_box, store_box, refresh_box, end_boot, name_taken;
  int64_t page_size = 4096;
  int wal_frames = 0;  // frames in the log after the last commit
  // Groups this connection has seen in the table. Forgotten with the
  // connection after a failed transaction, which may have undone an insert.
  std::unordered_set<int32_t> known_groups;
};

struct StatsStore::Reader {
  explicit Reader(const std::string &path)
      : db(path),
        read_only(forbid_writes(db)),
        totals(db, "SELECT devices, users, groups FROM totals"),
        groups(db, "SELECT id, description FROM groups ORDER BY id"),
        group_of_user(db, "SELECT group_id FROM boxes WHERE user_name = ?1 ORDER BY last_seen DESC LIMIT 1"),
        by_uptime(db, (std::string("SELECT ") + kRankedColumns +
                       " FROM boxes WHERE group_id = ?1 AND last_seen >= ?2 ORDER BY uptime DESC, mac LIMIT ?3")
                          .c_str()),
        by_record(db, (std::string("SELECT ") + kRankedColumns +
                       " FROM boxes WHERE group_id = ?1 ORDER BY record DESC, mac LIMIT ?2")
                          .c_str()) {}

  SqliteConnection db;
  bool read_only;
  SqliteStatement totals, groups, group_of_user, by_uptime, by_record;
  std::unique_ptr<WebReads> web;  // prepared at the connection's first web read
};

StatsStore::StatsStore(std::string path, StoreSettings settings)
    : path_(std::move(path)), settings_(settings), writer_(std::make_unique<Writer>(path_, settings_)) {}

StatsStore::~StatsStore() = default;

StatsStore::Writer &StatsStore::writer() {
  if (!writer_) writer_ = std::make_unique<Writer>(path_, settings_);
  return *writer_;
}

// A name no box has, seen from inside the writer's transaction; with 60
// random bits the loop almost never runs twice.
std::string StatsStore::unused_box_name(Writer &w) {
  for (;;) {
    std::string name = new_box_name();
    StatementUse taken(w.name_taken);
    taken->bind(1, name);
    if (!taken->step()) return name;
  }
}

std::vector<ReportResult> StatsStore::record_reports(const std::vector<TimedReport> &reports) {
  std::lock_guard<std::mutex> lock(writer_mutex_);
  std::vector<ReportResult> results;
  // Applied only after the commit: a rolled-back registration must not leave
  // its password behind as verified, nor documents marked as changed.
  std::vector<std::pair<size_t, bool>> checked_passwords;  // report index, matched
  std::vector<GenerationKey> changed;
  try {
    Writer &w = writer();
    // IMMEDIATE takes the write lock at once, so every password check and
    // update sees the state the reports before it left.
    Transaction transaction(w.db, "BEGIN IMMEDIATE");
    for (size_t i = 0; i < reports.size(); ++i) {
      const BoxReport &report = reports[i].report;
      const int64_t now = reports[i].now;
      ReportResult result;
      bool new_entry = false;
      // A password that matched once needs no look at the users table: the
      // cache learns only committed accounts, and accounts are never removed.
      std::optional<bool> known = passwords_.lookup(report.user, report.password);
      if (known && !*known) {
        result.outcome = ReportOutcome::WrongPassword;
        results.push_back(result);
        continue;
      }
      if (!known) {
        StatementUse user(w.find_user);
        user->bind(1, report.user);
        if (user->step()) {
          bool matches = password_matches(user->text(0), report.password);
          checked_passwords.emplace_back(i, matches);
          if (!matches) {
            result.outcome = ReportOutcome::WrongPassword;
            results.push_back(result);
            continue;
          }
        } else {
          StatementUse add(w.add_user);
          add->bind(1, report.user).bind(2, hash_password(report.password)).bind(3, now).step();
          checked_passwords.emplace_back(i, true);
          new_entry = true;
        }
      }
      if (w.known_groups.count(report.group) == 0) {
        StatementUse group(w.add_group);
        group->bind(1, report.group).step();
        new_entry = new_entry || w.db.changes() > 0;
        w.known_groups.insert(report.group);
      }

      result.uptime = report.uptime;
      result.record = report.uptime;
      bool same_row = false;  // an existing box with the same owner, group and record
      std::string web_name;
      {
        StatementUse box(w.find_box);
        box->bind(1, report.mac);
        if (box->step()) {
          // A lower uptime than last time means the box started again: the
          // boot before ends with the last uptime it reported, and its best
          // run stays in the record.
          result.rebooted = report.uptime < box->integer(0);
          if (result.rebooted) {
            StatementUse end(w.end_boot);
            end->bind(1, report.mac).bind(2, box->integer(4)).bind(3, box->integer(0)).bind(4, box->integer(5)).step();
          }
          if (box->integer(1) >= result.record) result.record = box->integer(1);
          bool same_group = box->integer(2) == report.group;
          bool same_user = box->text(3) == report.user;
          if (!same_group) changed.push_back(DocumentGenerations::group(static_cast<int32_t>(box->integer(2))));
          if (!same_user) changed.push_back(DocumentGenerations::user(box->text(3)));
          same_row = same_group && same_user && box->integer(1) == result.record;
        } else {
          new_entry = true;
          web_name = unused_box_name(w);
        }
      }
      if (same_row) {
        StatementUse refresh(w.refresh_box);
        refresh->bind(1, report.mac).bind(2, report.uptime).bind(3, report.os).bind(4, report.description);
        refresh->bind(5, result.rebooted ? 1 : 0).bind(6, now).step();
      } else {
        StatementUse store(w.store_box);
        store->bind(1, report.mac).bind(2, report.user).bind(3, report.group).bind(4, report.uptime);
        store->bind(5, result.record).bind(6, report.os).bind(7, report.description).bind(8, now);
        store->bind(9, result.rebooted ? 1 : 0).bind(10, web_name).step();
      }
      changed.push_back(DocumentGenerations::group(report.group));
      changed.push_back(DocumentGenerations::user(report.user));
      if (new_entry) changed.push_back(DocumentGenerations::totals());
      results.push_back(result);
    }
    transaction.commit();
  } catch (...) {
    // Whatever state the connection is in now, the next transaction starts
    // on a fresh one: a full disk or an I/O error must not stick.
    writer_.reset();
    throw;
  }
  for (const auto &[index, matched] : checked_passwords)
    passwords_.remember(reports[index].report.user, reports[index].report.password, matched);
  for (const GenerationKey &key : changed) generations_.advance(key);
  checkpoint_if_due(*writer_);
  return results;
}

ReportResult StatsStore::record_report(const BoxReport &report, int64_t now) {
  return record_reports({TimedReport{report, now}}).front();
}

void StatsStore::checkpoint_if_due(Writer &w) {
  if (static_cast<int64_t>(w.wal_frames) * (w.page_size + 24) <= settings_.wal_checkpoint_bytes) return;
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

std::optional<int32_t> StatsStore::group_of_user(const std::string &user) {
  std::unique_ptr<Reader> reader = borrow_reader();
  std::optional<int32_t> group;
  {
    StatementUse owner(reader->group_of_user);
    owner->bind(1, user);
    if (owner->step()) group = static_cast<int32_t>(owner->integer(0));
  }
  give_back(std::move(reader));
  return group;
}

Statistics StatsStore::statistics(const RankingRequest &request) {
  std::unique_ptr<Reader> reader = borrow_reader();
  Reader &r = *reader;
  Statistics stats;
  {
    // One read transaction: totals, groups and rankings from the same moment.
    Transaction snapshot(r.db, "BEGIN");
    {
      StatementUse totals(r.totals);
      if (totals->step()) {
        stats.devices = totals->integer(0);
        stats.users = totals->integer(1);
        stats.groups = totals->integer(2);
      }
    }
    {
      StatementUse groups(r.groups);
      while (groups->step()) stats.group_list.push_back({static_cast<int32_t>(groups->integer(0)), groups->text(1)});
    }
    stats.group = request.group;
    if (stats.group) {
      StatementUse current(r.by_uptime);
      current->bind(1, *stats.group).bind(2, request.seen_since).bind(3, request.limit);
      while (current->step()) stats.uptime_ranking.push_back(ranked_box(*current));
      StatementUse best(r.by_record);
      best->bind(1, *stats.group).bind(2, request.limit);
      while (best->step()) stats.record_ranking.push_back(ranked_box(*best));
    }
    snapshot.commit();
  }
  give_back(std::move(reader));
  return stats;
}

// One snapshot on a borrowed connection for one web read.
template <typename Read>
auto StatsStore::read_web(Read read) {
  std::unique_ptr<Reader> reader = borrow_reader();
  if (!reader->web) reader->web = std::make_unique<WebReads>(reader->db);
  Transaction snapshot(reader->db, "BEGIN");
  auto data = read(*reader->web);
  snapshot.commit();
  give_back(std::move(reader));
  return data;
}

FrontPageData StatsStore::front_page(int64_t seen_since) {
  return read_web([&](WebReads &web) { return web.front_page(seen_since); });
}

std::optional<GroupPageData> StatsStore::group_page(int32_t group, int limit, int64_t seen_since) {
  return read_web([&](WebReads &web) { return web.group_page(group, limit, seen_since); });
}

std::optional<UserPageData> StatsStore::user_page(const std::string &user, int64_t seen_since) {
  return read_web([&](WebReads &web) { return web.user_page(user, seen_since); });
}

std::optional<BoxPageData> StatsStore::box_page(const std::string &name, int64_t seen_since) {
  return read_web([&](WebReads &web) { return web.box_page(name, seen_since); });
}

}  // namespace quintara
