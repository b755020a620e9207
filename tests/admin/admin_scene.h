// A real quintara-server over a fresh database in a scratch folder, as the
// operator runs it, and the real quintara-admin run on that database: what
// every test of the command starts from.
#pragma once

#include "fleet/report_client.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quintara {

// The most a change may take to show in the server's pages and documents.
constexpr int kAdminChangeShownMs = 1000;

class AdminScene {
 public:
  AdminScene();

  const std::string &database() const { return database_; }
  const kit::ScratchDir &dir() const { return dir_; }
  HttpEndpoint endpoint() const;
  kit::ServerProcess &server() { return *server_; }
  // Stops the server, and starts it again over `database` (the same one when empty).
  void restart(const std::string &database = "");

  // quintara-admin DATABASE ARGS..., to its end.
  kit::CommandResult admin(const std::vector<std::string> &args) const;
  // Status and body of a GET of the target.
  struct Page {
    int status = 0;
    std::string body;
  };
  Page get(const std::string &target) const;
  // Waits at most kAdminChangeShownMs for the target's body to hold the
  // text (or, with holds false, to lack it) with status 200 (or any, when
  // the text must be missing).
  bool page_shows(const std::string &target, const std::string &text, bool holds = true) const;

 private:
  kit::ScratchDir dir_;
  std::string database_;
  std::unique_ptr<kit::ServerProcess> server_;
};

// MAC to uptime of every box the database file holds.
std::map<std::string, int64_t> stored_uptimes(const std::string &database);
// The boxes whose acknowledged report (MAC to its uptime) is not stored:
// the box is missing or holds an older uptime. Each as a line to print.
std::vector<std::string> reports_lost(const std::map<std::string, int64_t> &acknowledged,
                                      const std::map<std::string, int64_t> &stored);

}  // namespace quintara
