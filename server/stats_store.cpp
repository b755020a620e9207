// SQLite-backed statistics store.
#include "stats_store.h"

#include "sqlite_handle.h"

#include <utility>

namespace quintara {
namespace {

// Runs as one transaction with IF NOT EXISTS and INSERT OR IGNORE, so reopening an existing
// database changes nothing. The totals row is seeded from real counts only when it is first
// created; after that, the triggers alone keep it, and the CHECK allows no row but id 1.
constexpr const char *kSchema = R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS users(
  name TEXT PRIMARY KEY NOT NULL,
  password TEXT NOT NULL,
  registered INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS groups(
  id INTEGER PRIMARY KEY,
  description TEXT NOT NULL);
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
  last_seen INTEGER NOT NULL);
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

// Column order matters: ranked_box reads user at index 0 through group at index 5.
constexpr const char *kRankedColumns = "user_name, uptime, record, os, description, group_id";

// Rewinds a statement however its use ends, so the next use starts clean
// and no read stays open.
class StatementUse {
 public:
  explicit StatementUse(SqliteStatement &statement) : statement_(statement) {}
  // Runs on early returns and on exceptions alike. The statement stays owned by its Writer or
  // Reader and is only borrowed here.
  ~StatementUse() { statement_.reset(); }
  SqliteStatement *operator->() { return &statement_; }
  SqliteStatement &operator*() { return statement_; }

 private:
  SqliteStatement &statement_;
};

// Rolls back unless committed, so a failure in the middle of a report leaves
// the database as it was before it.
class Transaction {
 public:
  Transaction(SqliteConnection &db, const char *begin) : db_(db) { db_.execute(begin); }
  ~Transaction() {
    // Calls sqlite3_exec directly instead of execute, so the destructor never throws while an
    // exception may already be unwinding; its result is ignored.
    if (!done_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    // done_ is set only after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
    db_.execute("COMMIT");
    done_ = true;
  }

 private:
  SqliteConnection &db_;
  bool done_ = false;
};

RankedBox ranked_box(SqliteStatement &row) {
  RankedBox box;
  box.user = row.text(0);
  box.uptime = row.integer(1);
  box.record = row.integer(2);
  box.os = row.text(3);
  box.description = row.text(4);
  box.group = static_cast<int32_t>(row.integer(5));
  return box;
}

// WAL lets the document readers run beside the one writer; NORMAL syncing
// loses no committed report when the process dies, only on power loss.
bool prepare_schema(SqliteConnection &db) {
  // WAL mode is stored in the database file, so it also holds for the reader connections opened
  // later.
  db.execute("PRAGMA journal_mode=WAL");
  db.execute("PRAGMA synchronous=NORMAL");
  db.execute(kSchema);
  // Returning a value lets this run in Writer's initialiser list; the schema must exist before
  // statements on these tables are prepared.
  return true;
}

bool forbid_writes(SqliteConnection &db) {
  db.execute("PRAGMA query_only=1");
  return true;
}

}  // namespace

struct StatsStore::Writer {
  // Members are initialised in declaration order: db, then schema_ready, then the statements,
  // which can only be prepared once the tables exist.
  explicit Writer(const std::string &path)
      : db(path),
        schema_ready(prepare_schema(db)),
        find_user(db, "SELECT password FROM users WHERE name = ?1"),
        add_user(db, "INSERT INTO users(name, password, registered) VALUES(?1, ?2, ?3)"),
        add_group(db,
                  "INSERT INTO groups(id, description) VALUES(?1, 'Group ' || ?1) "
                  "ON CONFLICT(id) DO NOTHING"),
        name_group(db,
                   "INSERT INTO groups(id, description) VALUES(?1, ?2) "
                   "ON CONFLICT(id) DO UPDATE SET description = excluded.description"),
        find_box(db, "SELECT uptime, record FROM boxes WHERE mac = ?1"),
        store_box(db,
                  "INSERT INTO boxes(mac, user_name, group_id, uptime, record, os, description, reboots, "
                  "first_seen, last_seen) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?8) "
                  "ON CONFLICT(mac) DO UPDATE SET user_name = excluded.user_name, group_id = excluded.group_id, "
                  "uptime = excluded.uptime, record = excluded.record, os = excluded.os, "
                  "description = excluded.description, reboots = reboots + ?9, last_seen = excluded.last_seen") {}

  SqliteConnection db;
  bool schema_ready;
  SqliteStatement find_user, add_user, add_group, name_group, find_box, store_box;
};

struct StatsStore::Reader {
  // read_only is declared before the statements, so the connection is restricted before they are
  // prepared.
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
};

// path_ is declared before writer_, so it is set before the Writer opens it; reader connections
// are opened later, on demand.
StatsStore::StatsStore(std::string path) : path_(std::move(path)), writer_(std::make_unique<Writer>(path_)) {}

StatsStore::~StatsStore() = default;

ReportResult StatsStore::record_report(const BoxReport &report, int64_t now) {
  std::lock_guard<std::mutex> lock(writer_mutex_);
  Writer &w = *writer_;
  // IMMEDIATE takes the write lock at once, so the password check and the
  // update see the same state.
  Transaction transaction(w.db, "BEGIN IMMEDIATE");

  ReportResult result;
  {
    StatementUse user(w.find_user);
    user->bind(1, report.user);
    if (user->step()) {
      if (user->text(0) != report.password) {
        result.outcome = ReportOutcome::WrongPassword;
        // Returning here lets the Transaction roll back, so a refused report writes nothing; the
        // first password seen for a name is the one kept.
        return result;
      }
    } else {
      StatementUse add(w.add_user);
      // A name not yet known is registered with this report's password and time.
      add->bind(1, report.user).bind(2, report.password).bind(3, now).step();
    }
  }
  {
    StatementUse group(w.add_group);
    group->bind(1, report.group).step();
  }

  result.uptime = report.uptime;
  // Example: a box with stored uptime 9000 and record 12000 now reports 3000. rebooted becomes
  // true, uptime 3000 is stored and the record stays 12000.
  result.record = report.uptime;
  {
    StatementUse box(w.find_box);
    box->bind(1, report.mac);
    if (box->step()) {
      // A lower uptime than last time means the box started again; its best
      // run stays in the record.
      result.rebooted = report.uptime < box->integer(0);
      if (box->integer(1) > result.record) result.record = box->integer(1);
    }
  }
  {
    StatementUse store(w.store_box);
    store->bind(1, report.mac).bind(2, report.user).bind(3, report.group).bind(4, report.uptime);
    store->bind(5, result.record).bind(6, report.os).bind(7, report.description).bind(8, now);
    store->bind(9, result.rebooted ? 1 : 0).step();
  }
  // Commit comes last; a throw from any bind or step before it also undoes the new user and group.
  transaction.commit();
  return result;
}

void StatsStore::describe_group(int32_t id, const std::string &description) {
  std::lock_guard<std::mutex> lock(writer_mutex_);
  StatementUse name(writer_->name_group);
  name->bind(1, id).bind(2, description).step();
}

std::unique_ptr<StatsStore::Reader> StatsStore::borrow_reader() {
  {
    std::lock_guard<std::mutex> lock(readers_mutex_);
    // The lock guards only the idle list; a new connection is opened outside it, so a slow open
    // does not hold up other threads.
    if (!idle_readers_.empty()) {
      std::unique_ptr<Reader> reader = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return reader;
    }
  }
  return std::make_unique<Reader>(path_);
}

// The pool keeps every reader handed back, so it grows to the largest number of reads that ran at
// once.
void StatsStore::give_back(std::unique_ptr<Reader> reader) {
  std::lock_guard<std::mutex> lock(readers_mutex_);
  idle_readers_.push_back(std::move(reader));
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
    std::optional<int32_t> group = request.group;
    // An explicit group takes precedence over a user; a user with no boxes leaves group empty.
    if (!group && request.user) {
      StatementUse owner(r.group_of_user);
      owner->bind(1, *request.user);
      if (owner->step()) group = static_cast<int32_t>(owner->integer(0));
    }
    // With no group, the rankings stay empty while the totals and the group list are still filled.
    if (group) {
      StatementUse current(r.by_uptime);
      current->bind(1, *group).bind(2, request.seen_since).bind(3, request.limit);
      while (current->step()) stats.uptime_ranking.push_back(ranked_box(*current));
      StatementUse best(r.by_record);
      best->bind(1, *group).bind(2, request.limit);
      while (best->step()) stats.record_ranking.push_back(ranked_box(*best));
    }
    // Commit ends the read transaction, so the WAL snapshot is released before the connection goes
    // back to the pool.
    snapshot.commit();
  }
  // Reached only when no step threw; on an exception, the reader is destroyed with its connection
  // instead of going back to the pool.
  give_back(std::move(reader));
  return stats;
}

}  // namespace quintara
