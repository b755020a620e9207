// quintara-admin's commands on who may report: a deleted user leaves no byte
// of their name or password hash in the database, its log or the log's
// index while the server keeps running; a reset password is set by the next
// report; banned names are refused when a report would register them.
#include "admin_scene.h"
#include "report_load.h"
#include "sample_reports.h"
#include "store/sqlite_handle.h"
#include "support/file_text.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// Looks for the text in the raw bytes of the database file and of its -wal and -shm companions, so
// a name left in the write-ahead log or its index counts as held too.
bool files_hold(const std::string &database, const std::string &text) {
  for (const char *suffix : {"", "-wal", "-shm"})
    if (kit::readFile(database + suffix).find(text) != std::string::npos) return true;
  return false;
}

std::string password_hash(const std::string &database, const std::string &user) {
  SqliteConnection db(database, SqliteConnection::Open::ReadOnly);
  // Gives an empty string when no user has that name.
  SqliteStatement hash(db, "SELECT password_hash FROM users WHERE name = ?1");
  hash.bind(1, user);
  std::string found = hash.step() ? hash.text(0) : std::string();
  hash.reset();
  return found;
}

TEST(AdminPrivacy, ADeletedUserLeavesNoTraceInTheDatabaseFiles) {
  AdminScene scene;
  const std::string name = "Ysolde-Marrowby";
  // Three boxes, each started again once, so that boots are stored too.
  for (int box = 0; box < 3; ++box) {
    // The prefix and one digit make twelve hex characters, e.g. "060000000001"; the uptime falling
    // from 7600 to 100 is the restart that stores a boot.
    std::string mac = "06000000000" + std::to_string(box);
    for (int64_t uptime : {7000, 7600, 100, 700})
      ASSERT_EQ(report_status(scene.endpoint(), sample_box(mac, name, 3, uptime)), 200);
  }
  // A second user in the same group, checked after the delete to show that only the named user
  // went.
  ASSERT_EQ(report_status(scene.endpoint(), sample_box("060000000009", "keeper", 3, 5000)), 200);
  const std::string hash = password_hash(scene.database(), name);
  ASSERT_FALSE(hash.empty());
  // Proves the name is in the files beforehand, so its absence later is the delete's doing.
  ASSERT_TRUE(files_hold(scene.database(), name));
  ReportLoad load(scene.endpoint());
  // The delete is run while reports keep arriving, as on a live server.
  ASSERT_TRUE(load.wait_for_more(50));

  kit::CommandResult deleted = scene.admin({"delete-user", name});
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_NE(deleted.out.find("deleted user " + name + " and 3 boxes"), std::string::npos) << deleted.out;
  // Waits for more reports to be stored after the delete before the files are read, so the check
  // covers the files the running server kept writing.
  ASSERT_TRUE(load.wait_for_more(50));
  EXPECT_FALSE(files_hold(scene.database(), name)) << "the name is still in the files";
  EXPECT_FALSE(files_hold(scene.database(), hash)) << "the password hash is still in the files";
  // With holds false, a 404 also passes, even though its text names the user.
  EXPECT_TRUE(scene.page_shows("/api/v1/users/" + name, "\"boxes\"", false));
  EXPECT_TRUE(scene.page_shows("/api/v1/groups/3", "\"keeper\""));
  EXPECT_TRUE(kit::waitUntil(
      [&] { return scene.server().errors().find("deleted a user and their boxes") != std::string::npos; },
      kAdminChangeShownMs));
  // The server logs the deletion but must not name whom it deleted.
  EXPECT_EQ(scene.server().errors().find(name), std::string::npos) << "the server's log names the deleted user";

  load.stop();
  std::vector<std::string> lost = reports_lost(load.acknowledged(), stored_uptimes(scene.database()));
  EXPECT_TRUE(lost.empty()) << lost.size() << " lost, the first: " << lost.front();
  // The name is free again: the next report under it registers afresh.
  BoxReport again = sample_box("060000000005", name, 3, 100);
  // A password other than the deleted user's: it is accepted only because the old user and hash
  // are gone.
  again.password = "a new owner";
  EXPECT_EQ(report_status(scene.endpoint(), again), 200);
}

TEST(AdminPrivacy, AfterAPasswordResetTheNextReportSetsTheNewPassword) {
  AdminScene scene;
  BoxReport box = sample_box("070000000001", "quill", 2, 5000);
  ASSERT_EQ(report_status(scene.endpoint(), box), 200);
  BoxReport forgotten = box;
  forgotten.password = "a new secret";
  forgotten.uptime = 5600;
  // Before the reset, a report with a different password is refused.
  ASSERT_EQ(report_status(scene.endpoint(), forgotten), 403);

  kit::CommandResult reset = scene.admin({"reset-password", "quill"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_NE(reset.out.find("reset the password of user quill"), std::string::npos) << reset.out;
  EXPECT_NE(scene.admin({"user", "quill"}).out.find("password reset"), std::string::npos);
  // The server forgets the passwords it checked within the same second.
  EXPECT_TRUE(kit::waitUntil([&] { return report_status(scene.endpoint(), forgotten) == 200; }, kAdminChangeShownMs));
  box.uptime = 6200;
  // Once the new password is set, the original one no longer passes.
  EXPECT_EQ(report_status(scene.endpoint(), box), 403) << "the old password still passes";
  forgotten.uptime = 6800;
  EXPECT_EQ(report_status(scene.endpoint(), forgotten), 200);
  EXPECT_NE(scene.admin({"user", "quill"}).out.find("password set"), std::string::npos);
}

TEST(AdminPrivacy, BannedNamesAreRefusedWhenAReportWouldRegisterThem) {
  AdminScene scene;
  ASSERT_EQ(report_status(scene.endpoint(), sample_box("080000000001", "spamless", 2)), 200);
  kit::CommandResult banned = scene.admin({"ban-names", "*spam*"});
  ASSERT_EQ(banned.status, 0) << banned.err;
  EXPECT_NE(banned.out.find("1 existing user matches"), std::string::npos) << banned.out;
  ASSERT_EQ(scene.admin({"ban-names", "bot-??"}).status, 0);

  struct Name {
    std::string user;
    int status;
  };
  const std::vector<Name> names = {
      {"SpamKing", 403}, {"my-spam", 403}, {"bot-42", 403},   {"BOT-07", 403},
      {"bot-123", 200},  {"honest", 200},  {"spamless", 200},  // registered before the ban
  };
  // Starting at 2 keeps these MACs clear of 080000000001, spamless's first box; spamless still
  // passes on a new box because the name was registered before the ban.
  int index = 2;
  for (const Name &name : names) {
    const std::string mac = "08000000000" + std::to_string(index++);
    HttpExchange reply = send_report(scene.endpoint(), sample_box(mac, name.user, 2));
    EXPECT_EQ(reply.status, name.status) << name.user << "\n" << reply.reply;
    if (name.status == 403) {
      EXPECT_NE(reply.reply.find("this user name is not accepted here"), std::string::npos) << reply.reply;
    }
  }
  kit::CommandResult listed = scene.admin({"ban-names"});
  // The listing gives the patterns in the order they were banned, then their count.
  EXPECT_NE(listed.out.find("*spam*\nbot-??\n2 banned patterns"), std::string::npos) << listed.out;
  EXPECT_EQ(scene.admin({"ban-names", "*spam*"}).status, 1) << "banned twice";

  ASSERT_EQ(scene.admin({"unban-names", "*spam*"}).status, 0);
  // After the unban the same name registers, on a MAC none of the earlier reports used.
  EXPECT_EQ(report_status(scene.endpoint(), sample_box("080000000000", "SpamKing", 2)), 200);
}

}  // namespace
}  // namespace quintara
