// What the server answers, independent of the HTTP library: box reports on
// "/data/morvo_in.pl?<Base64>" and statistics documents on
// "/getXML.php?group=N&limit=M" or "/getXML.php?user=NAME&limit=M".
#pragma once

#include "stats_store.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quintara {

constexpr std::string_view kReportPath = "/data/morvo_in.pl";
constexpr std::string_view kDocumentPath = "/getXML.php";
constexpr int64_t kReportInterval = 600;                 // seconds between two reports of a box
constexpr int64_t kCurrentWindow = 2 * kReportInterval;  // seconds a box stays in the uptime ranking
constexpr size_t kMaxTargetLength = 2048;                // characters; a real report needs fewer than 600

struct Reply {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
  // Report replies go out as one chunk: the box logs the text of the first
  // chunk line, so the text is a single short line.
  bool chunked = false;
  std::string log;  // a line for the server's log when something was refused
};

class StatsService {
 public:
  using Clock = std::function<int64_t()>;  // seconds since the epoch

  StatsService(StatsStore &store, Clock clock);

  Reply handle(std::string_view target) const;

 private:
  Reply handle_report(std::string_view query) const;
  Reply handle_document(std::string_view query) const;

  StatsStore &store_;
  Clock clock_;
};

// The system clock, for the real server.
int64_t wall_clock_seconds();

}  // namespace quintara
