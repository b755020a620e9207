// The tables, indexes and triggers of the statistics database, and the
// upgrades of databases that older servers left.
#include "store/schema.h"

#include "store/box_names.h"
#include "store/password_hash.h"

#include <cstdio>
#include <string>
#include <vector>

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

bool has_column(SqliteConnection &db, const char *table, const char *column) {
  SqliteStatement columns(db,
                          (std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1").c_str());
  columns.bind(1, std::string_view(column));
  bool found = columns.step();
  columns.reset();
  return found;
}

bool has_table(SqliteConnection &db, const char *table) {
  SqliteStatement tables(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  tables.bind(1, std::string_view(table));
  bool found = tables.step();
  tables.reset();
  return found;
}

// The clean-up after the passwords' conversion, by its name in the table of
// pending clean-ups.
constexpr const char *kClearTextCleanup = "clear passwords";

// A database of an older server keeps passwords in clear: each becomes its
// hash, in a new table that takes the old one's place. The clear text must
// not stay behind in freed pages or in the log either, and that takes work
// after the commit (finish_pending_cleanup): the same transaction marks it
// pending, so a crash in between leaves the mark, and the next start does it.
void hash_clear_passwords(SqliteConnection &db) {
  if (!has_column(db, "users", "password")) return;
  db.execute("PRAGMA secure_delete=ON");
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
  db.execute("CREATE TABLE IF NOT EXISTS pending_cleanups(task TEXT PRIMARY KEY NOT NULL)");
  SqliteStatement mark(db, "INSERT OR IGNORE INTO pending_cleanups(task) VALUES(?1)");
  mark.bind(1, std::string_view(kClearTextCleanup)).step();
  mark.reset();
  migration.commit();
  std::fprintf(stderr, "quintara-server: the passwords of %ld users are now stored as hashes\n", count);
}

// Copies the log into the database and empties it; false when a reader of
// another process kept it from finishing.
bool empty_the_log(SqliteConnection &db) {
  SqliteStatement checkpoint(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  bool finished = checkpoint.step() && checkpoint.integer(0) == 0;
  checkpoint.reset();
  return finished;
}

// Overwrites what the deleted clear text left: freed pages (secure_delete
// zeroed them in the log, the checkpoint carries that into the file), the
// file rebuilt without them, the log emptied. Runs at every start while the
// mark is there; the mark goes only once all of it is done, so a crash at
// any step means doing it again, which is harmless.
void finish_pending_cleanup(SqliteConnection &db) {
  if (!has_table(db, "pending_cleanups")) return;
  {
    SqliteStatement pending(db, "SELECT 1 FROM pending_cleanups WHERE task = ?1");
    pending.bind(1, std::string_view(kClearTextCleanup));
    bool found = pending.step();
    pending.reset();
    if (!found) return;
  }
  db.execute("PRAGMA secure_delete=ON");
  bool emptied = empty_the_log(db);
  db.execute("VACUUM");
  emptied = empty_the_log(db) && emptied;
  if (emptied) {
    SqliteStatement done(db, "DELETE FROM pending_cleanups WHERE task = ?1");
    done.bind(1, std::string_view(kClearTextCleanup)).step();
    done.reset();
    empty_the_log(db);
  } else {
    std::fprintf(stderr,
                 "quintara-server: another program holds the database open; the old clear passwords will be "
                 "wiped at the next start\n");
  }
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

// What the operator's command (quintara-admin) keeps: a user hidden from
// every page and document (`hidden`), a box's description as the operator
// wrote it over the one its reports carry (`shown_description`), the banned
// patterns of new user names, and the counter of its changes that the
// server polls (admin_changes). A user whose password_hash is empty registers
// a new password with the next report.
void add_admin_columns(SqliteConnection &db) {
  bool users = has_column(db, "users", "hidden");
  bool boxes = has_column(db, "boxes", "shown_description");
  if (users && boxes) return;
  Transaction migration(db, "BEGIN IMMEDIATE");
  if (!users) db.execute("ALTER TABLE users ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0");
  if (!boxes) db.execute("ALTER TABLE boxes ADD COLUMN shown_description TEXT");
  migration.commit();
}

// The feeds tell a boot that beat the box's record by the best before it,
// which the boot before keeps (`record_after`: the box's record when that
// boot ended). A database of an older server gets the column, filled from the
// boots it holds. Runs once; later starts find the column.
void add_feed_columns(SqliteConnection &db) {
  if (has_column(db, "boots", "record_after")) return;
  Transaction migration(db, "BEGIN IMMEDIATE");
  db.execute("ALTER TABLE boots ADD COLUMN record_after INTEGER");
  db.execute(
      "UPDATE boots SET record_after = (SELECT max(earlier.length) FROM boots AS earlier "
      "WHERE earlier.mac = boots.mac AND earlier.started <= boots.started)");
  migration.commit();
}

constexpr const char *kAdminSchema = R"sql(
BEGIN;
CREATE INDEX IF NOT EXISTS users_hidden ON users(name) WHERE hidden = 1;
CREATE TABLE IF NOT EXISTS banned_names(pattern TEXT PRIMARY KEY NOT NULL);
CREATE TABLE IF NOT EXISTS admin_changes(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  serial INTEGER NOT NULL,
  action TEXT NOT NULL);
INSERT OR IGNORE INTO admin_changes VALUES(1, 0, '');
COMMIT;
)sql";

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

// The search's indexes (/search): runs of three characters (trigrams) of
// every user's name and every box's shown description, so that any part of a
// name in any case is found without reading the tables. They hold no copy of
// the texts (contentless): a row is the rowid of its user or box, and a
// deletion names the old text, which the triggers have at hand. VACUUM keeps
// the rowids of these tables, as SQLite copies them whole. The hidden users
// stay in the index; the queries leave them and their boxes out.
constexpr const char *kSearchTriggers = R"sql(
CREATE TRIGGER IF NOT EXISTS user_search_added AFTER INSERT ON users BEGIN
  INSERT INTO user_search(rowid, searched) VALUES(NEW.rowid, NEW.name); END;
CREATE TRIGGER IF NOT EXISTS user_search_removed AFTER DELETE ON users BEGIN
  INSERT INTO user_search(user_search, rowid, searched) VALUES('delete', OLD.rowid, OLD.name); END;
CREATE TRIGGER IF NOT EXISTS user_search_renamed AFTER UPDATE OF name ON users WHEN OLD.name IS NOT NEW.name BEGIN
  INSERT INTO user_search(user_search, rowid, searched) VALUES('delete', OLD.rowid, OLD.name);
  INSERT INTO user_search(rowid, searched) VALUES(NEW.rowid, NEW.name); END;
CREATE TRIGGER IF NOT EXISTS box_search_added AFTER INSERT ON boxes BEGIN
  INSERT INTO box_search(rowid, searched) VALUES(NEW.rowid, COALESCE(NEW.shown_description, NEW.description));
  END;
CREATE TRIGGER IF NOT EXISTS box_search_removed AFTER DELETE ON boxes BEGIN
  INSERT INTO box_search(box_search, rowid, searched)
    VALUES('delete', OLD.rowid, COALESCE(OLD.shown_description, OLD.description)); END;
-- Every report writes the description it carries, mostly the same again:
-- the condition keeps the index out of the ordinary report's work.
CREATE TRIGGER IF NOT EXISTS box_search_described AFTER UPDATE OF description, shown_description ON boxes
  WHEN COALESCE(OLD.shown_description, OLD.description) IS NOT COALESCE(NEW.shown_description, NEW.description)
  BEGIN
  INSERT INTO box_search(box_search, rowid, searched)
    VALUES('delete', OLD.rowid, COALESCE(OLD.shown_description, OLD.description));
  INSERT INTO box_search(rowid, searched) VALUES(NEW.rowid, COALESCE(NEW.shown_description, NEW.description));
  END;
)sql";

// Makes the search's indexes of a database that has none, from its rows, in
// one transaction with their triggers: a crash leaves both or neither.
void add_search_index(SqliteConnection &db) {
  Transaction migration(db, "BEGIN IMMEDIATE");
  if (!has_table(db, "user_search") || !has_table(db, "box_search")) {
    db.execute("DROP TABLE IF EXISTS user_search");
    db.execute("DROP TABLE IF EXISTS box_search");
    db.execute("CREATE VIRTUAL TABLE user_search USING fts5(searched, content='', tokenize='trigram')");
    db.execute("CREATE VIRTUAL TABLE box_search USING fts5(searched, content='', tokenize='trigram')");
    db.execute("INSERT INTO user_search(rowid, searched) SELECT rowid, name FROM users");
    db.execute(
        "INSERT INTO box_search(rowid, searched) SELECT rowid, COALESCE(shown_description, description) FROM "
        "boxes");
  }
  db.execute(kSearchTriggers);
  migration.commit();
}

}  // namespace

void prepare_schema(SqliteConnection &db) {
  hash_clear_passwords(db);
  finish_pending_cleanup(db);
  db.execute(kSchema);
  add_web_columns(db);
  db.execute(kWebSchema);
  add_admin_columns(db);
  db.execute(kAdminSchema);
  add_search_index(db);
  name_unnamed_boxes(db);
  add_feed_columns(db);
}

}  // namespace quintara
