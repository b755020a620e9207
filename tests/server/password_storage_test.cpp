// Passwords never rest in clear: after reports the database files hold only
// Argon2id hashes, and a database of an older server with clear passwords is
// converted at start-up without losing an account, also when a crash cuts
// the conversion short.
#include "fleet/report_client.h"
#include "protocol/report_fields.h"
#include "sample_reports.h"
#include "store/sqlite_handle.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/proc_info.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

namespace quintara {
namespace {

BoxReport owned_box(const std::string &mac, const std::string &user, const std::string &password) {
  BoxReport report = sample_box(mac, user, 4, 7200);
  report.password = password;
  return report;
}

// Which of the texts occur anywhere in the bytes of the database's files.
std::vector<std::string> found_in_files(const std::string &database, const std::vector<std::string> &texts) {
  std::string bytes;
  for (const char *suffix : {"", "-wal", "-shm", "-journal"}) bytes += kit::readFile(database + suffix);
  std::vector<std::string> found;
  for (const std::string &text : texts)
    if (bytes.find(text) != std::string::npos) found.push_back(text);
  return found;
}

std::vector<std::string> stored_hashes(const std::string &database) {
  SqliteConnection db(database);
  SqliteStatement users(db, "SELECT password_hash FROM users ORDER BY name");
  std::vector<std::string> hashes;
  while (users.step()) hashes.push_back(users.text(0));
  return hashes;
}

TEST(PasswordStorage, TheDatabaseFilesHoldNoClearPassword) {
  const std::vector<std::string> passwords = {"Zebra-Lantern-491", "Quokka-Pebble-772", "Marmot-Fjord-305"};
  TestServer server;
  for (size_t i = 0; i < passwords.size(); ++i) {
    BoxReport report = owned_box("001A2B3C4E0" + std::to_string(i), "owner" + std::to_string(i), passwords[i]);
    ASSERT_EQ(report_status(server.endpoint(), report), 200);
    ASSERT_EQ(report_status(server.endpoint(), report), 200);  // checked against the hash this time
  }
  BoxReport intruder = owned_box("001A2B3C4E09", "owner0", "Wrong-Guess-123");
  EXPECT_EQ(report_status(server.endpoint(), intruder), 403);

  std::vector<std::string> texts = passwords;
  texts.push_back(intruder.password);
  EXPECT_EQ(found_in_files(server.database(), texts), std::vector<std::string>{});
  for (const std::string &hash : stored_hashes(server.database()))
    EXPECT_EQ(hash.rfind("$argon2id$v=19$m=64,t=2,p=1$", 0), 0u) << hash;
}

// A database as servers before hashing kept it: two accounts with their
// passwords in clear (kClearPasswords) and a box, in the journal mode given.
const std::vector<std::string> kClearPasswords = {"Clear-Ada-Secret-1", "Clear-Bob-Secret-2"};

void write_old_database(const std::string &database, const std::string &journal_mode) {
  SqliteConnection db(database);
  db.execute(("PRAGMA journal_mode=" + journal_mode).c_str());
  db.execute(
      "CREATE TABLE users(name TEXT PRIMARY KEY NOT NULL, password TEXT NOT NULL, registered INTEGER NOT NULL);"
      "INSERT INTO users VALUES('ada', 'Clear-Ada-Secret-1', 100), ('bob', 'Clear-Bob-Secret-2', 200);"
      "CREATE TABLE boxes(mac TEXT PRIMARY KEY NOT NULL, user_name TEXT NOT NULL, group_id INTEGER NOT NULL, "
      "uptime INTEGER NOT NULL, record INTEGER NOT NULL, os TEXT NOT NULL, description TEXT NOT NULL, "
      "reboots INTEGER NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL);"
      "INSERT INTO boxes VALUES('001A2B3C4E10', 'ada', 4, 100, 900, 'Linux-2.6.9', 'attic', 0, 1, 1);");
}

TEST(PasswordStorage, AnOlderDatabaseWithClearPasswordsIsConverted) {
  kit::ScratchDir dir;
  const std::string database = dir.file("old.db");
  write_old_database(database, "WAL");
  ASSERT_EQ(found_in_files(database, {"Clear-Ada-Secret-1"}).size(), 1u);

  kit::ServerProcess server(server_command(database));
  HttpEndpoint endpoint = endpoint_of(server);
  EXPECT_EQ(found_in_files(database, {"Clear-Ada-Secret-1", "Clear-Bob-Secret-2"}), std::vector<std::string>{});

  // The accounts and the box are all there, and both accounts hold their
  // first password; a wrong one is still refused.
  HttpExchange document = http_get(endpoint, "/getXML.php?group=4&limit=10", ReadMode::WholeReply);
  EXPECT_NE(document.reply.find("<users>2</users>"), std::string::npos) << document.reply;
  EXPECT_NE(document.reply.find("<record>900</record>"), std::string::npos) << document.reply;
  EXPECT_EQ(report_status(endpoint, owned_box("001A2B3C4E10", "ada", "Clear-Ada-Secret-1")), 200);
  EXPECT_EQ(report_status(endpoint, owned_box("001A2B3C4E11", "bob", "Clear-Bob-Secret-2")), 200);
  EXPECT_EQ(report_status(endpoint, owned_box("001A2B3C4E12", "bob", "Clear-Ada-Secret-1")), 403);
  ASSERT_EQ(server.stop(SIGTERM), 0);

  std::vector<std::string> hashes = stored_hashes(database);
  ASSERT_EQ(hashes.size(), 2u);
  for (const std::string &hash : hashes) EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(found_in_files(database, {"Clear-Ada-Secret-1", "Clear-Bob-Secret-2"}), std::vector<std::string>{});
}

// The conversion killed at each of its syncs, over a copy of an older
// database each time: strace injects SIGKILL at the N-th fdatasync. In WAL
// mode a transaction's statements reach the files only at its commit, and a
// sync comes before each commit's frames, each checkpoint and each step of
// the clean-up, so these are the points between its statements. One start
// afterwards leaves no clear password in the files, and both accounts.
TEST(PasswordStorage, AConversionKilledAnywhereLeavesNoClearPasswordAfterOneStart) {
  if (!kit::installed("strace")) GTEST_SKIP() << "strace is not installed (it kills the server at a chosen call)";
  kit::ScratchDir dir;
  const std::string old_database = dir.file("old.db");
  write_old_database(old_database, "DELETE");
  bool started = false;
  int killed = 0, committed_not_wiped = 0;
  for (int n = 1; !started && n <= 100; ++n) {
    SCOPED_TRACE("killed at fdatasync " + std::to_string(n));
    const std::string database = dir.file("killed-" + std::to_string(n) + ".db");
    std::filesystem::copy_file(old_database, database);
    kit::ChildOptions traced = server_command(database);
    traced.argv.insert(traced.argv.begin(), {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                             "inject=fdatasync:signal=SIGKILL:when=" + std::to_string(n)});
    {
      kit::ChildProcess strace;
      ASSERT_TRUE(strace.start(traced));
      // It dies at that call, or starts: then every call of the start has
      // passed, and this was the last try.
      for (auto begun = std::chrono::steady_clock::now();
           !started && strace.running() && std::chrono::steady_clock::now() - begun < std::chrono::seconds(30);)
        started = strace.waitForStdout("listening on", 50);
      if (started)
        for (pid_t server : kit::childrenOf(strace.pid())) kill(server, SIGKILL);
      ASSERT_GE(strace.waitExit(30000), 0);
    }
    if (started) break;
    ++killed;
    // The hard case: killed after the conversion's commit, the clear text
    // still in the files beside the hashes.
    if (!found_in_files(database, {"$argon2id$"}).empty() && !found_in_files(database, kClearPasswords).empty())
      ++committed_not_wiped;
    kit::ServerProcess again(server_command(database));
    EXPECT_EQ(found_in_files(database, kClearPasswords), std::vector<std::string>{});
    ASSERT_EQ(again.stop(SIGTERM), 0);
    EXPECT_EQ(stored_hashes(database).size(), 2u);
  }
  EXPECT_TRUE(started);
  EXPECT_GT(killed, 3);
  EXPECT_GT(committed_not_wiped, 0);
}

}  // namespace
}  // namespace quintara
