// The moderation commands of quintara-admin against a server under a load
// of reports: a hidden user leaves every page, JSON and XML document while
// their reports are still stored; renames, descriptions and moved boxes show
// within a second; what cannot be done is refused with its reason; and no
// acknowledged report is lost meanwhile.
#include "admin_scene.h"
#include "report_load.h"
#include "sample_reports.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace quintara {
namespace {

const std::string kQuillBox = "05000000000A";
const std::string kWrenBox = "05000000000B";

// The public name of the user's first box on its JSON page.
std::string box_name_of(const AdminScene &scene, const std::string &user) {
  std::string body = scene.get("/api/v1/users/" + user).body;
  size_t at = body.find("\"id\":\"");
  if (at == std::string::npos) return "";
  at += 6;
  return body.substr(at, body.find('"', at) - at);
}

// Two users in group 2: quill leads it with the larger uptime.
void seed_users(const AdminScene &scene) {
  ASSERT_EQ(report_status(scene.endpoint(), sample_box(kQuillBox, "quill", 2, 90000)), 200);
  ASSERT_EQ(report_status(scene.endpoint(), sample_box(kWrenBox, "wren", 2, 5000)), 200);
}

void expect_nothing_lost(const AdminScene &scene, ReportLoad &load) {
  load.stop();
  EXPECT_GT(load.acknowledged_count(), 0);
  EXPECT_EQ(load.refused_count(), 0);
  std::vector<std::string> lost = reports_lost(load.acknowledged(), stored_uptimes(scene.database()));
  EXPECT_TRUE(lost.empty()) << lost.size() << " lost, the first: " << lost.front();
}

TEST(AdminModeration, AHiddenUserLeavesEveryPageAndDocumentWhileReportsAreStored) {
  AdminScene scene;
  seed_users(scene);
  ReportLoad load(scene.endpoint());
  const std::string box = box_name_of(scene, "quill");
  ASSERT_FALSE(box.empty());

  struct Place {
    std::string target;
    std::string text;  // what shows quill there
  };
  const std::vector<Place> places = {
      {"/api/v1/users/quill", "\"quill\""},
      {"/users/quill", "quill"},
      {"/api/v1/boxes/" + box, box},
      {"/boxes/" + box, box},
      {"/api/v1/groups/2", "\"quill\""},
      {"/groups/2", "quill"},
      {"/api/v1/summary", "\"quill\""},  // the group's uptime leader
      {"/", "quill"},
      {"/getXML.php?group=2&limit=100", "quill"},
      {"/getXML.php?user=quill&limit=10", "box 000A"},  // the box's description
      {"/badges/users/quill.svg", "quill"},
      {"/badges/boxes/" + box + ".svg", "box 000A"},
      {"/feeds/users/quill.atom", "quill"},
      {"/api/v1/search?q=quil", "\"quill\""},
      {"/search?q=QUILL", "quill"},
      {"/api/v1/search?q=box%20000A", box},  // found by the box's description
      {"/api/v1/users/", "\"quill\""},
      {"/users/", "quill"},
  };
  for (const Place &place : places) EXPECT_TRUE(scene.page_shows(place.target, place.text)) << place.target;

  kit::CommandResult hidden = scene.admin({"hide-user", "quill"});
  ASSERT_EQ(hidden.status, 0) << hidden.err;
  EXPECT_NE(hidden.out.find("hid user quill"), std::string::npos) << hidden.out;
  for (const Place &place : places)
    EXPECT_TRUE(scene.page_shows(place.target, place.text, false)) << place.target << " still shows quill";
  // The server names the change in its log within a second.
  EXPECT_TRUE(kit::waitUntil(
      [&] {
        return scene.server().errors().find("quintara-admin changed the database: hid user quill") != std::string::npos;
      },
      1000))
      << scene.server().errors();
  // Nobody else went with them.
  EXPECT_TRUE(scene.page_shows("/api/v1/groups/2", "\"wren\""));
  EXPECT_TRUE(scene.page_shows("/api/v1/groups/1", "\"loader0\""));

  // Their reports are still taken and stored.
  ASSERT_EQ(report_status(scene.endpoint(), sample_box(kQuillBox, "quill", 2, 90600)), 200);
  EXPECT_EQ(stored_uptimes(scene.database()).at(kQuillBox), 90600);
  EXPECT_NE(scene.admin({"user", "quill"}).out.find("state hidden"), std::string::npos);

  ASSERT_EQ(scene.admin({"show-user", "quill"}).status, 0);
  for (const Place &place : places) EXPECT_TRUE(scene.page_shows(place.target, place.text)) << place.target;
  expect_nothing_lost(scene, load);
}

TEST(AdminModeration, RenamesDescriptionsAndMovedBoxesShowWithinASecond) {
  AdminScene scene;
  seed_users(scene);
  ReportLoad load(scene.endpoint());
  const std::string box = box_name_of(scene, "quill");
  ASSERT_FALSE(box.empty());

  struct Change {
    std::vector<std::string> args;
    std::string target;
    std::string shown;  // in the target's body afterwards
    std::string gone;   // from it, or nothing
  };
  const std::vector<Change> changes = {
      {{"rename-user", "quill", "quinn"}, "/api/v1/users/quinn", "\"user\":\"quinn\"", ""},
      {{"rename-user", "quinn", "quill"}, "/api/v1/users/quill", "\"user\":\"quill\"", ""},
      {{"describe-box", box, "Moderated, fair"}, "/api/v1/boxes/" + box, "Moderated, fair", "box 000A"},
      {{"describe-box", kQuillBox}, "/api/v1/boxes/" + box, "box 000A", "Moderated"},
      {{"move-box", box, "wren"}, "/api/v1/users/wren", box, ""},
      {{"move-box", "05:00:00:00:00:0a", "quill"}, "/api/v1/users/quill", box, ""},
  };
  for (const Change &change : changes) {
    SCOPED_TRACE(change.args.front() + " " + change.args.back());
    kit::CommandResult done = scene.admin(change.args);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(scene.page_shows(change.target, change.shown)) << scene.get(change.target).body;
    if (!change.gone.empty()) {
      EXPECT_TRUE(scene.page_shows(change.target, change.gone, false));
    }
  }
  // A renamed user's old name has no page, and the boxes report under the new one.
  ASSERT_EQ(scene.admin({"rename-user", "quill", "quinn"}).status, 0);
  EXPECT_TRUE(scene.page_shows("/api/v1/users/quill", "\"boxes\"", false));
  EXPECT_EQ(report_status(scene.endpoint(), sample_box(kQuillBox, "quinn", 2, 90600)), 403)
      << "the password is still quill's";
  BoxReport renamed = sample_box(kQuillBox, "quinn", 2, 90600);
  renamed.password = "pw-quill";
  EXPECT_EQ(report_status(scene.endpoint(), renamed), 200);
  expect_nothing_lost(scene, load);
}

TEST(AdminModeration, WhatCannotBeDoneIsRefusedWithItsReason) {
  AdminScene scene;
  seed_users(scene);
  struct Refusal {
    std::vector<std::string> args;
    int status;
    std::string reason;
  };
  const std::vector<Refusal> refusals = {
      {{"rename-user", "quill", "wren"}, 1, "\"wren\" is taken"},
      {{"rename-user", "quill", ""}, 1, "not a user name a report can carry"},
      {{"rename-user", "nobody", "somebody"}, 1, "no user named \"nobody\""},
      {{"hide-user", "nobody"}, 1, "no user named"},
      {{"user", "nobody"}, 1, "no user named"},
      {{"reset-password", "nobody"}, 1, "no user named"},
      {{"delete-user", "nobody"}, 1, "no user named"},
      {{"move-box", "0000DEADBEEF", "wren"}, 1, "no box"},
      {{"move-box", kQuillBox, "nobody"}, 1, "no user named"},
      {{"describe-box", "nosuchbox", "text"}, 1, "no box"},
      {{"unban-names", "*never*"}, 1, "is not banned"},
      {{"frobnicate"}, 2, "no command \"frobnicate\""},
      {{"hide-user"}, 2, "usage: quintara-admin DATABASE hide-user NAME"},
      {{"rename-user", "a", "b", "c"}, 2, "usage:"},
  };
  for (const Refusal &refusal : refusals) {
    kit::CommandResult result = scene.admin(refusal.args);
    EXPECT_EQ(result.status, refusal.status) << refusal.args.front() << ": " << result.err;
    EXPECT_NE(result.err.find(refusal.reason), std::string::npos) << result.err;
  }
  // Nothing changed: both users are shown as before.
  EXPECT_TRUE(scene.page_shows("/api/v1/groups/2", "\"quill\""));
  EXPECT_TRUE(scene.page_shows("/api/v1/groups/2", "\"wren\""));

  // A database that is not there is not made.
  const std::string missing = scene.dir().file("missing.db");
  kit::CommandResult result = kit::runCommand({QUINTARA_ADMIN_BINARY, missing, "users"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("no such database file"), std::string::npos) << result.err;
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

TEST(AdminModeration, UsersAreListedWithAFilterAndShownWithTheirBoxes) {
  AdminScene scene;
  seed_users(scene);
  kit::CommandResult all = scene.admin({"users"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("\nquill\t1\t"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("\nwren\t1\t"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("2 users"), std::string::npos) << all.out;
  kit::CommandResult some = scene.admin({"users", "QUI"});
  EXPECT_NE(some.out.find("\nquill\t"), std::string::npos) << some.out;
  EXPECT_EQ(some.out.find("wren"), std::string::npos) << some.out;
  kit::CommandResult one = scene.admin({"user", "quill"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find(kQuillBox + "\t"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("\t90000\t"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("1 box"), std::string::npos) << one.out;
}

}  // namespace
}  // namespace quintara
