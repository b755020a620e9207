// Sample box reports.
#include "sample_reports.h"

namespace quintara {

BoxReport sample_box(const std::string &mac, const std::string &user, int32_t group, int64_t uptime) {
  BoxReport report;
  report.mac = mac;
  report.user = user;
  report.password = "pw-" + user;
  report.group = group;
  report.uptime = uptime;
  report.os = "Linux-2.6.9";
  // substr(8) takes what follows the eighth character, the last four digits of a twelve-digit MAC.
  // A MAC shorter than eight characters makes substr throw std::out_of_range.
  report.description = "box " + mac.substr(8);
  return report;
}

std::string box_target(const BoxReport &report) {
  // The key is computed from the report itself and then composed into the query that the target
  // wraps.
  return report_target(compose_report_query(report, report_key(report)));
}

HttpExchange send_report(const HttpEndpoint &server, const BoxReport &report) {
  return http_get(server, box_target(report), ReadMode::SingleReceive);
}

int report_status(const HttpEndpoint &server, const BoxReport &report) { return send_report(server, report).status; }

}  // namespace quintara
