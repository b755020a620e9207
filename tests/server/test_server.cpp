// In-process test server and temporary directory.
#include "test_server.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quintara {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quintara-server-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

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
