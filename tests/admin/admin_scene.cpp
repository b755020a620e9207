// The server and the command of the admin tests.
#include "admin_scene.h"

#include "store/sqlite_handle.h"
#include "support/wait_until.h"

#include <csignal>

namespace quintara {
namespace {

kit::ChildOptions server_over(const std::string &database) {
  return kit::quietServerCommand(QUINTARA_SERVER_BINARY, database, kit::fleetServerOptions());
}

}  // namespace

AdminScene::AdminScene()
    : database_(dir_.file("stats.db")), server_(std::make_unique<kit::ServerProcess>(server_over(database_))) {}

HttpEndpoint AdminScene::endpoint() const { return {server_->host(), server_->port()}; }

void AdminScene::restart(const std::string &database) {
  server_->stop(SIGTERM);
  server_.reset();
  server_ = std::make_unique<kit::ServerProcess>(server_over(database.empty() ? database_ : database));
}

kit::CommandResult AdminScene::admin(const std::vector<std::string> &args) const {
  std::vector<std::string> argv{QUINTARA_ADMIN_BINARY, database_};
  argv.insert(argv.end(), args.begin(), args.end());
  return kit::runCommand(argv, 60000);
}

AdminScene::Page AdminScene::get(const std::string &target) const {
  HttpExchange exchange = http_exchange(
      endpoint(), "GET " + target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n", ReadMode::WholeReply);
  return {exchange.status, reply_body(exchange.reply)};
}

bool AdminScene::page_shows(const std::string &target, const std::string &text, bool holds) const {
  return kit::waitUntil(
      [&] {
        Page page = get(target);
        bool found = page.body.find(text) != std::string::npos;
        // A page that is gone names what was asked for in its 404 text.
        return holds ? page.status == 200 && found : page.status != 200 || !found;
      },
      kAdminChangeShownMs);
}

std::map<std::string, int64_t> stored_uptimes(const std::string &database) {
  SqliteConnection db(database, SqliteConnection::Open::ReadOnly);
  SqliteStatement boxes(db, "SELECT mac, uptime FROM boxes");
  std::map<std::string, int64_t> uptimes;
  while (boxes.step()) uptimes[boxes.text(0)] = boxes.integer(1);
  return uptimes;
}

std::vector<std::string> reports_lost(const std::map<std::string, int64_t> &acknowledged,
                                      const std::map<std::string, int64_t> &stored) {
  std::vector<std::string> lost;
  for (const auto &[mac, uptime] : acknowledged) {
    auto found = stored.find(mac);
    if (found == stored.end() || found->second < uptime)
      lost.push_back(mac + " acknowledged at uptime " + std::to_string(uptime) + ", stored " +
                     (found == stored.end() ? std::string("nothing") : std::to_string(found->second)));
  }
  return lost;
}

}  // namespace quintara
