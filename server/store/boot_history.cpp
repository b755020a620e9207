// The boots table, written and read.
#include "store/boot_history.h"

#include <algorithm>

namespace quintara {

BootHistoryWriter::BootHistoryWriter(SqliteConnection &db)
    : add_boot_(db, "INSERT INTO boots(mac, started, length, last_seen, record_after) VALUES(?1, ?2, ?3, ?4, ?5)") {}

void BootHistoryWriter::record_boot(const std::string &mac, const Boot &ended, int64_t last_seen,
                                    int64_t record_after) {
  // No transaction is begun here, so the row commits or rolls back with the caller's transaction.
  StatementUse add(add_boot_);
  add->bind(1, mac).bind(2, ended.started).bind(3, ended.length).bind(4, last_seen).bind(5, record_after).step();
}

// Through COALESCE, a null record_after reads as the boot's own length.
BootHistoryReader::BootHistoryReader(SqliteConnection &db)
    : latest_(db, "SELECT started, length FROM boots WHERE mac = ?1 ORDER BY started DESC LIMIT ?2 OFFSET ?3"),
      count_(db, "SELECT count(*) FROM boots WHERE mac = ?1"),
      latest_records_(db,
                      "SELECT started, length, last_seen, COALESCE(record_after, length) FROM boots WHERE mac = ?1 "
                      "ORDER BY started DESC LIMIT ?2") {}

// Example: with boots started at t1 to t6, count 3 and skip 2 pass over t6 and t5 and take t4, t3
// and t2; the reversal then returns t2, t3, t4.
std::vector<Boot> BootHistoryReader::latest_ended_boots(const std::string &mac, int count, int64_t skip) {
  // Newest first from the index, then turned to oldest first.
  std::vector<Boot> boots;
  StatementUse latest(latest_);
  latest->bind(1, mac).bind(2, count).bind(3, skip);
  while (latest->step()) boots.push_back({latest->integer(0), latest->integer(1), false});
  std::reverse(boots.begin(), boots.end());
  return boots;
}

// Unlike latest_ended_boots, these rows are not reversed and stay newest first.
std::vector<EndedBoot> BootHistoryReader::latest_ended_boots_with_records(const std::string &mac, int count) {
  std::vector<EndedBoot> boots;
  StatementUse latest(latest_records_);
  latest->bind(1, mac).bind(2, count);
  while (latest->step())
    boots.push_back({{latest->integer(0), latest->integer(1), false}, latest->integer(2), latest->integer(3)});
  return boots;
}

int64_t BootHistoryReader::ended_boot_count(const std::string &mac) {
  StatementUse boots(count_);
  boots->bind(1, mac);
  // count(*) always yields one row; the 0 only covers a step that finds none.
  return boots->step() ? boots->integer(0) : 0;
}

}  // namespace quintara
