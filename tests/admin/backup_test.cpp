// quintara-admin backup and check: a copy taken in steps while reports keep
// arriving is sound and holds every report acknowledged before it started,
// the server restored from it serves it, and check refuses damaged files and
// databases that are not this server's.
#include "admin_scene.h"
#include "fleet/fleet.h"
#include "report_load.h"
#include "sample_reports.h"
#include "store/sqlite_handle.h"
#include "support/file_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace quintara {
namespace {

std::string integrity(const std::string &file) {
  SqliteConnection db(file, SqliteConnection::Open::ReadOnly);
  SqliteStatement check(db, "PRAGMA integrity_check");
  std::string result = check.step() ? check.text(0) : std::string();
  check.reset();
  return result;
}

TEST(AdminBackup, ACopyTakenUnderLoadHoldsEveryReportAcknowledgedBeforeIt) {
  AdminScene scene;
  // Enough boxes that the copy takes many steps.
  FleetOptions fleet;
  fleet.server = scene.endpoint();
  fleet.boxes = 3000;
  fleet.groups = 2;
  ASSERT_EQ(run_fleet(fleet).stored, 3000);
  ReportLoad load(scene.endpoint(), 4);
  ASSERT_TRUE(load.wait_for_more(200));

  const std::map<std::string, int64_t> before = load.acknowledged();
  const std::string copy = scene.dir().file("copy.db");
  kit::CommandResult backup = scene.admin({"backup", copy});
  ASSERT_EQ(backup.status, 0) << backup.err;
  const long during_or_after = load.acknowledged_count();
  ASSERT_TRUE(load.wait_for_more(200));
  load.stop();

  long pages = 0, steps = 0;
  ASSERT_EQ(std::sscanf(backup.out.c_str(), "copied %ld pages in %ld steps", &pages, &steps), 2) << backup.out;
  EXPECT_GT(steps, 1) << backup.out;
  EXPECT_NE(backup.out.find(copy + ": sound, "), std::string::npos) << backup.out;
  EXPECT_EQ(integrity(copy), "ok");
  EXPECT_FALSE(std::filesystem::exists(copy + "-wal")) << "the copy is one file";
  std::map<std::string, int64_t> copied = stored_uptimes(copy);
  std::vector<std::string> lost = reports_lost(before, copied);
  EXPECT_TRUE(lost.empty()) << lost.size() << " not in the copy, the first: " << lost.front();
  EXPECT_GE(copied.size(), 3000u + before.size());
  EXPECT_GT(load.acknowledged_count(), during_or_after) << "reports went on during and after the copy";
  lost = reports_lost(load.acknowledged(), stored_uptimes(scene.database()));
  EXPECT_TRUE(lost.empty()) << lost.size() << " lost, the first: " << lost.front();

  // The restore: the server stopped, the copy put in the database's place
  // (without the log of the database it replaces), the server started.
  scene.restart(copy);
  EXPECT_TRUE(scene.page_shows("/api/v1/users/loader3", "\"user\":\"loader3\""));
  kit::CommandResult checked = scene.admin({"check", copy});
  EXPECT_EQ(checked.status, 0) << checked.err;
}

TEST(AdminBackup, CheckRefusesDamagedAndForeignFiles) {
  AdminScene scene;
  ASSERT_EQ(report_status(scene.endpoint(), sample_box("090000000001", "quill", 2)), 200);
  const std::string sound = scene.dir().file("sound.db");
  ASSERT_EQ(scene.admin({"backup", sound}).status, 0);
  kit::CommandResult again = scene.admin({"backup", sound});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;

  // Damaged: a page of the users' table overwritten in the middle.
  const std::string damaged = scene.dir().file("damaged.db");
  std::filesystem::copy_file(sound, damaged);
  {
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    std::string text = kit::readFile(damaged);
    size_t at = text.find("quill");
    ASSERT_NE(at, std::string::npos);
    file.seekp(static_cast<std::streamoff>(at / 4096 * 4096 + 8));
    file << std::string(200, '\x7f');
  }
  const std::string foreign = scene.dir().file("foreign.db");
  {
    SqliteConnection db(foreign);
    db.execute("CREATE TABLE notes(text TEXT)");
  }
  const std::string text = scene.dir().write("text.db", "not a database at all\n");

  struct Case {
    std::string file;
    int status;
    std::string said;
  };
  const std::vector<Case> cases = {
      {sound, 0, ": sound, 1 users, 1 boxes, 1 groups"},
      {"", 0, ": sound, 1 users"},  // the database itself
      {damaged, 1, "damaged.db is damaged:"},
      {foreign, 1, "is not a database of this server (it lacks users.name"},
      {text, 1, "not a database"},
      {scene.dir().file("none.db"), 1, "no such file"},
  };
  for (const Case &c : cases) {
    kit::CommandResult result =
        scene.admin(c.file.empty() ? std::vector<std::string>{"check"} : std::vector<std::string>{"check", c.file});
    EXPECT_EQ(result.status, c.status) << c.file << ": " << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(c.said), std::string::npos) << c.file << ": " << result.out << result.err;
  }
}

}  // namespace
}  // namespace quintara
