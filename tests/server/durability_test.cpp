// What the disk holds: a report answered 200 is in the database even when the
// server is killed right after, the write-ahead log stays within its bound
// under a steady load, and a server whose disk ran full stores again by
// itself once there is space.
#include "fleet/fleet.h"
#include "fleet/report_client.h"
#include "protocol/report_fields.h"
#include "sample_reports.h"
#include "store/sqlite_handle.h"
#include "support/child_process.h"
#include "support/file_size_watch.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace quintara {
namespace {

// Box `index` of client `thread`, each with a MAC of its own.
BoxReport numbered_box(int thread, int index) {
  char mac[13];
  std::snprintf(mac, sizeof mac, "0300%04X%04X", thread, index);
  return sample_box(mac, "keeper" + std::to_string(thread), 1 + thread % 3, 1000 + index);
}

TEST(Durability, KillDuringGroupCommitsLosesNoAcknowledgedReport) {
  kit::ScratchDir dir;
  // Thousands of new boxes from this host, as the operator's tools make them.
  kit::ServerProcess server(server_command(dir.file("stats.db"), kit::fleetServerOptions()));
  HttpEndpoint endpoint = endpoint_of(server);

  // Sixteen clients, each box reporting once: every 200 names one row that
  // must be there. The commits take many reports at a time.
  std::mutex mutex;
  std::set<std::string> acknowledged;
  std::atomic<bool> server_gone{false};
  std::vector<std::thread> clients;
  for (int t = 0; t < 16; ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; i < 100000 && !server_gone; ++i) {
        BoxReport report = numbered_box(t, i);
        HttpExchange exchange = http_get(endpoint, box_target(report), ReadMode::SingleReceive);
        if (!exchange.connected) server_gone = true;
        if (exchange.status == 200) {
          std::lock_guard<std::mutex> lock(mutex);
          acknowledged.insert(report.mac);
        }
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(server.stop(SIGKILL), 128 + SIGKILL);
  for (std::thread &client : clients) client.join();
  ASSERT_GT(acknowledged.size(), 100u);

  SqliteConnection db(dir.file("stats.db"));
  SqliteStatement stored(db, "SELECT mac FROM boxes");
  std::set<std::string> rows;
  while (stored.step()) rows.insert(stored.text(0));
  size_t missing = 0;
  for (const std::string &mac : acknowledged) missing += rows.count(mac) == 0;
  EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged reports";
  // Unanswered reports may have been stored or not; nothing else is there.
  EXPECT_LE(acknowledged.size(), rows.size());
}

TEST(Durability, TheWriteAheadLogStaysWithinItsBound) {
  kit::ScratchDir dir;
  const std::string database = dir.file("stats.db");
  std::vector<std::string> options = kit::fleetServerOptions();
  options.insert(options.end(), {"--wal-checkpoint-mib", "1", "--max-connections-per-address", "100"});
  kit::ServerProcess server(server_command(database, options));

  kit::FileSizeWatch log(database + "-wal", 2);
  FleetOptions fleet;
  fleet.server = endpoint_of(server);
  fleet.boxes = 4000;
  fleet.rounds = 3;
  fleet.threads = 8;
  FleetResult result = run_fleet(fleet);
  int64_t largest = log.stop();
  ASSERT_EQ(result.stored, 12000);

  // 12,000 reports write far more than a MiB of pages; the log is copied
  // back and rewritten from its start, so it stays at 1 MiB plus one
  // transaction, which here holds at most 8 reports.
  EXPECT_GT(largest, 0);
  EXPECT_LE(largest, (1 << 20) + 8 * 16 * 4120) << largest;
  EXPECT_LE(kit::fileSize(database + "-wal"), (1 << 20) + 8 * 16 * 4120);
}

TEST(Durability, AFullDiskGives503AndTheServerRecoversOnceThereIsSpace) {
  kit::Namespaces mount;
  mount.mount = true;
  if (std::string why = kit::namespaceProblem(mount); !why.empty()) GTEST_SKIP() << why;
  kit::ScratchDir dir;
  const std::string volume = dir.file("volume");
  ASSERT_EQ(mkdir(volume.c_str(), 0755), 0);
  // A 3 MiB volume of the server's own; the test reaches it through the
  // server's view of the file system, /proc/PID/root.
  kit::ChildOptions command;
  command.argv = {"sh", "-c",
                  "mount -t tmpfs -o size=3m tmpfs '" + volume + "' && exec " + QUINTARA_SERVER_BINARY +
                      " -q -l 127.0.0.1:0 --wal-checkpoint-mib 1 '" + volume + "/stats.db'"};
  command.namespaces = mount;
  kit::ServerProcess server(command);
  HttpEndpoint endpoint = endpoint_of(server);
  const std::string seen_volume = "/proc/" + std::to_string(server.pid()) + "/root" + volume;

  auto send = [&](int index) {
    BoxReport report = numbered_box(1, index);
    report.description = std::string(200, 'd');  // rows that fill pages
    return http_get(endpoint, box_target(report), ReadMode::SingleReceive);
  };
  ASSERT_EQ(send(0).status, 200);
  {
    // Fill the volume to its last byte.
    std::ofstream filler(seen_volume + "/filler", std::ios::binary);
    ASSERT_TRUE(filler) << seen_volume;
    std::string block(65536, 'f');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
    }
  }
  int refused = 0;
  std::set<int> acknowledged = {0};
  for (int i = 1; i <= 300; ++i) {
    HttpExchange exchange = send(i);
    if (exchange.status == 200) {
      acknowledged.insert(i);
    } else if (exchange.status == 503) {
      ++refused;
      EXPECT_EQ(first_chunk_text(exchange.reply), "storage unavailable, try again later");
    }
  }
  EXPECT_GT(refused, 0) << "the disk never ran full";

  ASSERT_EQ(unlink((seen_volume + "/filler").c_str()), 0);
  for (int i = 301; i <= 310; ++i) {
    HttpExchange exchange = send(i);
    EXPECT_EQ(exchange.status, 200) << "report " << i << " after the space came back";
    if (exchange.status == 200) acknowledged.insert(i);
  }
  // Every acknowledged report is there, and nothing else, as the server
  // itself counts the boxes (SQLite would resolve the /proc path to this
  // process's view of the folder, where the volume is not mounted).
  HttpExchange document = http_get(endpoint, "/getXML.php?group=2", ReadMode::WholeReply);
  EXPECT_NE(document.reply.find("<devices>" + std::to_string(acknowledged.size()) + "</devices>"), std::string::npos)
      << acknowledged.size() << " acknowledged\n"
      << document.reply;
}

}  // namespace
}  // namespace quintara
