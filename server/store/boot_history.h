// A box's boot history. The present boot lives in the box's own row (its
// start and its last uptime); each ended boot is a row of the boots table,
// written when a report's uptime is below the one before: the box started
// again, and the boot before ended with the last uptime it reported.
#pragma once

#include "model/boot.h"
#include "store/sqlite_handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quintara {

// On the writing connection, inside the reports' transaction.
class BootHistoryWriter {
 public:
  explicit BootHistoryWriter(SqliteConnection &db);

  // The boot of the box `mac` that `ended`; `last_seen` is its last report's
  // time, `record_after` the box's record then, this boot's run included.
  void record_boot(const std::string &mac, const Boot &ended, int64_t last_seen, int64_t record_after);

 private:
  SqliteStatement add_boot_;
};

// An ended boot as the feeds read it: when its last report came and the
// box's best by then.
struct EndedBoot {
  Boot boot;
  int64_t last_seen = 0;
  int64_t record_after = 0;
};

// On a read connection, inside the snapshot of one read.
class BootHistoryReader {
 public:
  explicit BootHistoryReader(SqliteConnection &db);

  // The box's latest `count` ended boots after the `skip` latest ones, oldest first.
  std::vector<Boot> latest_ended_boots(const std::string &mac, int count, int64_t skip = 0);
  int64_t ended_boot_count(const std::string &mac);
  // The box's latest `count` ended boots, newest first, each with the record
  // it left.
  std::vector<EndedBoot> latest_ended_boots_with_records(const std::string &mac, int count);

 private:
  SqliteStatement latest_, count_, latest_records_;
};

}  // namespace quintara
