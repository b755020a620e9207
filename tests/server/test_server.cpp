// The statistics server in the test's process.
#include "test_server.h"

#include "http/stats_routes.h"

#include <stdexcept>

namespace quintara {

TestServer::TestServer()
    : store_(std::make_unique<StatsStore>(database())),
      service_(std::make_unique<StatsService>(*store_, [this] { return now_.load(); })),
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
  command.argv = {QUINTARA_SERVER_BINARY, "-q", "-l", "127.0.0.1:0"};
  command.argv.insert(command.argv.end(), options.begin(), options.end());
  command.argv.push_back(database);
  return command;
}

}  // namespace quintara
