// A real statistics server on a loopback port picked by the kernel: run in
// this process with a clock the test sets, over a fresh database file, with
// the options the operator's tools give it (kit::fleetServerOptions), or as
// the program quintara-server in a child process.
#pragma once

#include "fleet/report_client.h"
#include "http/http_server.h"
#include "service/stats_service.h"
#include "store/stats_store.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace quintara {

class TestServer {
 public:
  static constexpr int64_t kStartTime = 1700000000;  // seconds since the epoch

  TestServer();
  ~TestServer();

  HttpEndpoint endpoint() const { return {"127.0.0.1", port_}; }
  StatsStore &store() { return *store_; }
  void set_now(int64_t now) { now_ = now; }
  void advance(int64_t seconds) { now_ += seconds; }
  std::string database() const { return dir_.file("stats.db"); }

 private:
  kit::ScratchDir dir_;
  std::atomic<int64_t> now_{kStartTime};
  std::unique_ptr<StatsStore> store_;
  std::unique_ptr<StatsService> service_;
  std::unique_ptr<HttpServer> server_;
  int port_ = -1;
};

// quintara-server, quiet, on a loopback port of the kernel's choice (unless
// `options` have a -l of their own), over `database`, with `options` before it.
kit::ChildOptions server_command(const std::string &database, const std::vector<std::string> &options = {});

// Where a server started in a child process listens.
inline HttpEndpoint endpoint_of(const kit::ServerProcess &server) { return {server.host(), server.port()}; }

}  // namespace quintara
