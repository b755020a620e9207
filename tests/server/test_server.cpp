// The statistics server in the test's process.
#include "test_server.h"

#include <chrono>
#include <stdexcept>

namespace quintara {

TestServer::TestServer()
    : store_(std::make_unique<StatsStore>(database())),
      service_(std::make_unique<StatsService>(*store_, [this] { return now_.load(); })),
      server_(std::make_unique<StatsHttpServer>(*service_, 4, false)) {
  port_ = server_->bind("127.0.0.1", 0);
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only acts on a running server: wait until it runs.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  server_->stop();
  thread_.join();
}

}  // namespace quintara
