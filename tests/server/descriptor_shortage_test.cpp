// A server whose descriptors run out under a flood of connections: its event
// loops stop watching the listening socket for a moment instead of spinning
// on it, and take connections again once descriptors are free; the metrics
// count the pauses.
#include "support/child_process.h"
#include "support/loopback_http_client.h"
#include "support/metric_samples.h"
#include "support/proc_info.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/slow_clients.h"
#include "support/wait_until.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace quintara {
namespace {

TEST(DescriptorShortage, LoopsWaitInsteadOfSpinningAndAcceptAgainLater) {
  kit::ScratchDir dir;
  kit::ServerProcess server(server_command(dir.file("stats.db"), {"-t", "4", "--metrics-listen", "127.0.0.1:0"}));
  const int metrics_port = server.metricsPort();
  ASSERT_GT(metrics_port, 0);
  ASSERT_EQ(kit::httpExchange(server.port(), kit::httpGet("/"), 5000).status(), 200);
  // Room for a few connections more than it holds now, whatever its
  // connection limit says: the descriptors run out beneath it.
  const int open_now = kit::openDescriptorCount(server.pid());
  ASSERT_EQ(kit::setDescriptorLimit(server.pid(), open_now + 4), "");

  auto flood = std::make_unique<kit::SlowClients>([&] {
    kit::SlowClientOptions options;
    options.port = server.port();
    options.connections = 300;
    options.trickle = false;
    options.reopen = false;
    return options;
  }());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The connections it cannot take wait in the listening socket's queue,
  // which stays readable: its processor time over a few seconds shows
  // whether its loops spin on it. A fault check, with room to spare on a
  // busy machine: four spinning loops would take all of it.
  const double seconds = 3;
  const double before = kit::procCpuSeconds(server.pid());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double used = kit::procCpuSeconds(server.pid()) - before;
  EXPECT_LT(used, 0.15 * seconds) << used << " s of processor time in " << seconds << " s";

  // Once the flood has gone, the server's descriptors are free again and a
  // new client is answered, once the loops have taken and closed the
  // connections queued before it (slow on a loaded machine).
  flood.reset();
  int status = 0;
  EXPECT_TRUE(kit::waitUntil(
      [&] {
        status = kit::httpExchange(server.port(), kit::httpGet("/"), 2000).status();
        return status == 200;
      },
      30000, 100))
      << "last status " << status;
  // The operator sees the pauses in the metrics.
  kit::HttpResult scrape = kit::httpExchange(metrics_port, kit::httpGet("/metrics"), 5000);
  EXPECT_GT(kit::metricSamples(scrape.body())["quintara_accept_pauses_total"], 0) << scrape.received;
}

}  // namespace
}  // namespace quintara
