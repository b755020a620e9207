// Routing of requests to the report intake and the document renderer.
#include "stats_service.h"

#include "base64.h"
#include "report_fields.h"
#include "request_target.h"
#include "statistics_document.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace quintara {
namespace {

// Same reading as the boxes' own duration texts: "3d 04h 05m".
std::string duration_text(int64_t seconds) {
  // Example: 273900 seconds gives 3 days, 76 hours mod 24 = 4 and 4565 minutes mod 60 = 5, so "3d
  // 04h 05m"; leftover seconds are dropped.
  char text[48];
  std::snprintf(text, sizeof text, "%lldd %02lldh %02lldm", static_cast<long long>(seconds / 86400),
                static_cast<long long>(seconds / 3600 % 24), static_cast<long long>(seconds / 60 % 60));
  return text;
}

Reply report_reply(int status, std::string text, std::string log = std::string()) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(text);
  reply.chunked = true;
  reply.log = std::move(log);
  return reply;
}

Reply plain_reply(int status, std::string text) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(text) + "\n";
  return reply;
}

}  // namespace

int64_t wall_clock_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The store is held by reference and must outlive the service.
StatsService::StatsService(StatsStore &store, Clock clock) : store_(store), clock_(std::move(clock)) {}

Reply StatsService::handle(std::string_view target) const {
  // The length is checked on the raw target, before any splitting or decoding work.
  if (target.size() > kMaxTargetLength) return report_reply(414, "refused: request too long", "request too long");
  RequestTarget split = split_target(target);
  // Only the path is decoded here, so a percent-encoded form of a known path still matches; each
  // handler deals with its own query.
  std::string path = percent_decode(split.path);
  try {
    if (path == kReportPath) return handle_report(split.query);
    if (path == kDocumentPath) return handle_document(split.query);
  } catch (const std::exception &error) {
    // The database failed; its transaction was rolled back and nothing is lost.
    Reply reply = report_reply(503, "storage unavailable, try again later", std::string("database: ") + error.what());
    // The 503 keeps the chunked form only for report requests; document requests get a plain body.
    reply.chunked = path == kReportPath;
    return reply;
  }
  // Unknown paths get a plain, unchunked 404 with a trailing newline.
  return plain_reply(404, "not found");
}

Reply StatsService::handle_report(std::string_view query) const {
  // Proxies may percent-encode the '+', '/' and '=' of the Base64 text.
  std::optional<std::string> decoded = base64_decode(percent_decode(query));
  // Checks run in order: Base64, then report syntax, then check key. Only a report that passes all
  // three reaches the database.
  if (!decoded) return report_reply(400, "refused: report is not Base64", "report is not Base64");

  ReportParse parse = parse_report_query(*decoded);
  if (parse.error == ReportError::Malformed)
    return report_reply(400, "refused: malformed report (" + parse.reason + ")", "malformed report: " + parse.reason);
  if (parse.error == ReportError::BadKey)
    return report_reply(403, "refused: check key does not match", "check key does not match");

  // The time comes from the injected clock, not from the report, so stored times are the server's
  // own.
  ReportResult result = store_.record_report(parse.report, clock_());
  if (result.outcome == ReportOutcome::WrongPassword)
    return report_reply(403, "refused: wrong password for this user name",
                        "wrong password for box " + parse.report.mac);
  std::string text = "stored: uptime " + duration_text(result.uptime) + ", record " + duration_text(result.record);
  if (result.rebooted) text += ", reboot noted";
  return report_reply(200, text);
}

Reply StatsService::handle_document(std::string_view query) const {
  DocumentQuery parsed = parse_document_query(query);
  RankingRequest request;
  request.group = parsed.group;
  request.user = parsed.user;
  request.limit = parsed.limit;
  // Example: at time 1000000, only boxes last seen at 998800 or later enter the uptime ranking.
  request.seen_since = clock_() - kCurrentWindow;

  Reply reply;
  reply.content_type = "text/xml; charset=UTF-8";
  reply.body = render_statistics_document(store_.statistics(request));
  return reply;
}

}  // namespace quintara
