// The statistics server in the test's process.
#include "test_server.h"

#include "app/server_options.h"
#include "http/stats_routes.h"

#include <algorithm>
#include <stdexcept>

namespace quintara {

namespace {

// The server as the operator's tools start it (kit::fleetServerOptions), so
// that fleets play from this host as they do against quintara-server.
ServerOptions fleet_server_options() {
  std::vector<std::string> arguments = kit::fleetServerOptions();
  arguments.push_back("stats.db");
  OptionsParse parse = parse_server_options(arguments);
  if (parse.outcome != OptionsParse::Outcome::Run) throw std::runtime_error("the fleet's options: " + parse.error);
  return parse.options;
}

StoreSettings fleet_store_settings() {
  StoreSettings settings;
  settings.policy.uptime_slack_s = fleet_server_options().uptime_slack_s;
  return settings;
}

}  // namespace

TestServer::TestServer()
    : store_(std::make_unique<StatsStore>(database(), fleet_store_settings())),
      service_(std::make_unique<StatsService>(
          *store_, [this] { return now_.load(); }, size_t{kDefaultCacheMib} << 20,
          fleet_server_options().exempt_addresses)),
      server_(std::make_unique<HttpServer>(HttpSettings())) {
  serve_statistics(*server_, *service_, false);
  port_ = server_->bind("127.0.0.1", 0);
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  server_->start();
}

TestServer::~TestServer() {
  service_->stop();
  server_->stop();
}

kit::ChildOptions server_command(const std::string &database, const std::vector<std::string> &options) {
  kit::ChildOptions command;
  command.argv = {QUINTARA_SERVER_BINARY, "-q"};
  // A free loopback port, unless the options say where to listen (each -l adds a listener).
  bool listens = std::any_of(options.begin(), options.end(), [](const std::string &option) {
    return option == "-l" || option.rfind("--listen", 0) == 0;
  });
  if (!listens) command.argv.insert(command.argv.end(), {"-l", "127.0.0.1:0"});
  command.argv.insert(command.argv.end(), options.begin(), options.end());
  command.argv.push_back(database);
  return command;
}

}  // namespace quintara
