// Report intake and document rendering.
#include "service/stats_service.h"

#include "protocol/base64.h"
#include "protocol/report_fields.h"
#include "protocol/request_target.h"
#include "render/statistics_document.h"
#include "render/time_texts.h"
#include "service/document_reply.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

namespace quintara {
namespace {

constexpr const char *kStorageUnavailable = "storage unavailable, try again later";
constexpr const char *kXml = "text/xml; charset=UTF-8";
// A document changes with every report in its group: a copy may be kept, but
// is asked for again each time, which its ETag makes cheap.
constexpr const char *kDocumentLifetime = "no-cache";
constexpr const char *kBusy = "busy, try again later";
constexpr const char *kBusyLog = "documents still being sent fill the cache's bound";
// The cache identity shared by every document without rankings; user and group identities start
// with "user/" or "group/", so they never equal it.
constexpr std::string_view kRanklessIdentity = "rankless";

// Report replies go out chunked; retry_after_s is set only by the two 429 refusals.
Reply report_reply(int status, std::string text, std::string log = std::string(), int64_t retry_after_s = 0) {
  Reply reply;
  reply.status = status;
  reply.body = shared_text(std::move(text));
  reply.chunked = true;
  reply.log = std::move(log);
  reply.retry_after_s = retry_after_s;
  return reply;
}

// Not chunked, and content_type stays the Reply default of text/plain.
Reply plain_reply(int status, std::string text, std::string log = std::string()) {
  Reply reply;
  reply.status = status;
  reply.body = shared_text(std::move(text));
  reply.log = std::move(log);
  return reply;
}

// Shared by take_report, document and other whenever a target exceeds kMaxTargetLength.
Reply too_long() { return report_reply(414, "refused: request too long", "request too long"); }

// The reply to a refused report; its log line starts with the refusal, the
// same words for the same refusal, so that a ban tool can match it.
Reply refusal_reply(const ReportResult &result, const BoxReport &report) {
  const std::string box = " for box " + report.mac;
  const std::string group = std::to_string(report.group);
  switch (result.outcome) {
    case ReportOutcome::WrongPassword:
      return report_reply(403, "refused: wrong password for this user name", "wrong password" + box);
    case ReportOutcome::TooManyWrongPasswords:
      return report_reply(429, "refused: too many wrong passwords, try again later",
                          "wrong password (limit reached)" + box, result.retry_after_s);
    case ReportOutcome::UnknownGroup:
      return report_reply(404, "refused: no group " + group + " on this server", "no group " + group + box);
    case ReportOutcome::NoMoreGroups:
      return report_reply(404, "refused: no group " + group + " on this server, and no more are made",
                          "no group " + group + " (limit reached)" + box);
    case ReportOutcome::BoxOfAnotherUser:
      return report_reply(403, "refused: this box belongs to another user name", "box of another user" + box);
    case ReportOutcome::ImpossibleUptime:
      return report_reply(403, "refused: uptime larger than possible", "impossible uptime" + box);
    case ReportOutcome::TooManyRegistrations:
      return report_reply(429, "refused: too many new boxes from this address, try again later",
                          "new box (limit reached)" + box, result.retry_after_s);
    case ReportOutcome::BannedName:
      return report_reply(403, "refused: this user name is not accepted here", "banned user name" + box);
    case ReportOutcome::Stored:
      break;
  }
  // Reached for Stored, which committed_reply never passes here, or for a value outside the
  // enumeration.
  return report_reply(500, "refused", "unexpected outcome" + box);
}

// What the metrics call a report's outcome: none for a stored report.
std::optional<ReportRefusal> refusal_of(const CommitOutcome &outcome) {
  // A failed transaction counts as Storage whatever result it holds.
  if (!outcome.committed) return ReportRefusal::Storage;
  switch (outcome.result.outcome) {
    case ReportOutcome::Stored:
      return std::nullopt;
    case ReportOutcome::WrongPassword:
      return ReportRefusal::Password;
    case ReportOutcome::TooManyWrongPasswords:
      return ReportRefusal::Throttled;
    case ReportOutcome::UnknownGroup:
      return ReportRefusal::Group;
    case ReportOutcome::NoMoreGroups:
      return ReportRefusal::MaxGroups;
    case ReportOutcome::BoxOfAnotherUser:
      return ReportRefusal::Ownership;
    case ReportOutcome::ImpossibleUptime:
      return ReportRefusal::Uptime;
    case ReportOutcome::TooManyRegistrations:
      return ReportRefusal::Registrations;
    case ReportOutcome::BannedName:
      return ReportRefusal::BannedName;
  }
  return ReportRefusal::Storage;
}

void count_report(ServerMetrics &metrics, const CommitOutcome &outcome) {
  // A report is counted either as one refusal or as stored, never both.
  if (std::optional<ReportRefusal> refusal = refusal_of(outcome)) return metrics.refused(*refusal);
  metrics.reports_stored.add();
}

// The writer's report of each transaction, for the commit histograms.
GroupCommitWriter::BatchObserver batch_observer(ServerMetrics *metrics) {
  // Without metrics the writer gets an empty observer.
  if (!metrics) return nullptr;
  return [metrics](size_t reports, std::chrono::nanoseconds took) {
    metrics->commit_batch_reports.observe(reports);
    metrics->commit_microseconds.observe(
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  };
}

Reply committed_reply(const CommitOutcome &outcome, const BoxReport &report) {
  // The database failed; its transaction was rolled back and nothing is lost.
  if (!outcome.committed) return report_reply(503, kStorageUnavailable, "database: " + outcome.failure);
  const ReportResult &result = outcome.result;
  if (result.outcome != ReportOutcome::Stored) return refusal_reply(result, report);
  // For example "stored: uptime …, record …, reboot noted", with each duration from duration_text.
  std::string text = "stored: uptime " + duration_text(result.uptime) + ", record " + duration_text(result.record);
  if (result.rebooted) text += ", reboot noted";
  return report_reply(200, text);
}

}  // namespace

// Seconds since the Unix epoch, from the system clock.
int64_t wall_clock_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// web_ is given clock_, the member, because the parameter clock has already been moved from;
// members are built in declaration order, so clock_ and cache_ must be declared before web_.
StatsService::StatsService(StatsStore &store, Clock clock, size_t cache_bytes, std::vector<AddressRange> exempt,
                           size_t max_reports_per_transaction, std::string base_path, ServerMetrics *metrics)
    : store_(store),
      clock_(std::move(clock)),
      exempt_(std::move(exempt)),
      metrics_(metrics),
      cache_(store.generations(), cache_bytes),
      web_(store, clock_, kCurrentWindow, cache_, std::move(base_path), metrics),
      writer_(store, max_reports_per_transaction, batch_observer(metrics)) {}

// Stopping the writer here ends its work before the members it uses are destroyed.
StatsService::~StatsService() { stop(); }

void StatsService::stop() { writer_.stop(); }

Reply StatsService::refused(ReportRefusal refusal, Reply reply) {
  if (metrics_) metrics_->refused(refusal);
  return reply;
}

void StatsService::take_report(std::string_view target, std::string_view peer, ReplySink sink) {
  // Every early refusal goes through refused, so each is counted with its reason.
  if (target.size() > kMaxTargetLength) return sink(refused(ReportRefusal::TooLong, too_long()));
  // Proxies may percent-encode the '+', '/' and '=' of the Base64 text.
  std::optional<std::string> decoded = base64_decode(percent_decode(split_target(target).query));
  if (!decoded)
    return sink(
        refused(ReportRefusal::BadRequest, report_reply(400, "refused: report is not Base64", "report is not Base64")));

  ReportParse parse = parse_report_query(*decoded);
  if (parse.error == ReportError::Malformed)
    return sink(refused(ReportRefusal::BadRequest, report_reply(400, "refused: malformed report (" + parse.reason + ")",
                                                                "malformed report: " + parse.reason)));
  if (parse.error == ReportError::BadKey)
    return sink(refused(ReportRefusal::CheckKey,
                        report_reply(403, "refused: check key does not match", "check key does not match")));

  // The time of receipt comes from clock_; the client block stays empty until the exemption check.
  TimedReport timed{std::move(parse.report), clock_(), std::string()};
  bool exempt = false;
  // The peer is exempt when any range contains it; an exempt peer is submitted with an empty
  // client.
  for (const AddressRange &range : exempt_) exempt = exempt || range_contains(range, peer);
  if (!exempt) timed.client = address_block(peer);
  // The reply needs the report's MAC and group only; the password stays with the writer.
  BoxReport named;
  named.mac = timed.report.mac;
  named.group = timed.report.group;
  ServerMetrics *metrics = metrics_;
  // sink, named and metrics are captured by value, so the callback does not depend on this call's
  // locals; it counts the outcome and then sends the reply.
  bool queued = writer_.submit(std::move(timed), [sink, named, metrics](const CommitOutcome &outcome) {
    if (metrics) count_report(*metrics, outcome);
    sink(committed_reply(outcome, named));
  });
  // When the writer does not take the report, the reply is 503 with "server stopping" in the log.
  if (!queued) sink(refused(ReportRefusal::Stopping, report_reply(503, kStorageUnavailable, "server stopping")));
}

Reply StatsService::document(std::string_view target, const RequestHeaders &request) {
  if (target.size() > kMaxTargetLength) return too_long();
  DocumentQuery query = parse_document_query(split_target(target).query);
  // A user wins over a group: user "ann" with limit 10 gives "user/10/ann", group 3 with limit 10
  // gives "group/3/10", and neither gives "rankless".
  std::string identity = query.user    ? "user/" + std::to_string(query.limit) + "/" + *query.user
                         : query.group ? "group/" + std::to_string(*query.group) + "/" + std::to_string(query.limit)
                                       : std::string(kRanklessIdentity);
  DocumentValidators previous;
  // When a stale entry is dropped, its validators land in previous, so a new rendering with the
  // same body keeps its Last-Modified.
  std::shared_ptr<const CachedDocument> document = cache_.find(identity, clock_(), &previous);
  const bool cache_hit = document != nullptr;
  if (!document) {
    // Checked before rendering: while bodies no longer kept fill the bound, no new body is made
    // and the client gets 503.
    if (cache_.full()) return plain_reply(503, kBusy, kBusyLog);
    try {
      // A database failure while rendering gives 503 with the error in the log; nothing is cached.
      document = render(identity, query.group, query.user, query.limit, previous);
    } catch (const std::exception &error) {
      return plain_reply(503, kStorageUnavailable, std::string("database: ") + error.what());
    }
  }
  Reply reply;
  reply.content_type = document->content_type;
  reply.headers.emplace_back("Cache-Control", kDocumentLifetime);
  // The lambda captures identity and document by reference, which holds because document_reply
  // calls it before returning.
  reply = document_reply(std::move(reply), *document, request,
                         [this, &identity, &document] { return cache_.gzip(identity, *document); });
  count_document_reply(metrics_, DocumentKind::Xml, cache_hit, reply);
  return reply;
}

std::shared_ptr<const CachedDocument> StatsService::render(const std::string &identity, std::optional<int32_t> group,
                                                           std::optional<std::string> user, int limit,
                                                           const DocumentValidators &previous) {
  const DocumentGenerations &generations = store_.generations();
  const int64_t now = clock_();
  // Shared, because the same object goes into the cache and back to the caller.
  auto document = std::make_shared<CachedDocument>();
  // Generations are read before the data they cover: a report committed in
  // between makes the document stale at once, never the cache wrong.
  const GenerationStamp totals = generations.stamp(DocumentGenerations::totals());
  document->rendered_under.push_back(totals);
  if (user) {
    document->rendered_under.push_back(generations.stamp(DocumentGenerations::user(*user)));
    // With a user, the group in the query is replaced by the user's own group.
    group = store_.group_of_user(*user);
    // A name nobody reports under shows no rankings.
    if (!group) return rankless(totals, now, std::nullopt);
  }
  if (group) document->rendered_under.push_back(generations.stamp(DocumentGenerations::group(*group)));

  // Only boxes seen within kCurrentWindow of now count.
  StatisticsDocumentData stats = store_.statistics(group, limit, now - kCurrentWindow);
  // Empty rankings fall back to the rankless document; stats are passed on so they are not read
  // twice.
  if (stats.uptime_ranking.empty() && stats.record_ranking.empty()) return rankless(totals, now, std::move(stats));
  // The document changes by itself when its first box leaves the uptime ranking.
  for (const WebBox &box : stats.uptime_ranking) document->expire_after(box.last_seen, kCurrentWindow);
  document->content_type = kXml;
  set_body(cache_, *document, render_statistics_document(stats), now, previous);
  // The cache may decline a document too large for the room left; it is still returned and served.
  cache_.store(identity, document);
  return document;
}

std::shared_ptr<const CachedDocument> StatsService::rankless(GenerationStamp totals, int64_t now,
                                                             std::optional<StatisticsDocumentData> stats) {
  // Without rankings a document shows the totals and the group list alone,
  // whichever group, user or length was asked for: one body serves them
  // all, so asking for names or groups that do not exist fills no memory.
  DocumentValidators previous;
  // Only the totals stamp guards this entry, so changes to one group or user do not make it stale.
  if (std::shared_ptr<const CachedDocument> kept = cache_.find(std::string(kRanklessIdentity), now, &previous))
    return kept;
  // stats are absent on the user path; they are then read for all groups at the default length.
  if (!stats) stats = store_.statistics(std::nullopt, kDefaultListLength, now - kCurrentWindow);
  auto document = std::make_shared<CachedDocument>();
  document->rendered_under.push_back(totals);  // read before the data, like every stamp
  document->content_type = kXml;
  set_body(cache_, *document, render_statistics_document(*stats), now, previous);
  cache_.store(std::string(kRanklessIdentity), document);
  return document;
}

Reply StatsService::other(std::string_view method, std::string_view target, const RequestHeaders &request) {
  if (target.size() > kMaxTargetLength) return too_long();
  try {
    // An empty answer from web_ falls through to 404.
    if (std::optional<Reply> page = web_.answer(method, target, request)) return std::move(*page);
  } catch (const std::exception &error) {
    return plain_reply(503, kStorageUnavailable, std::string("database: ") + error.what());
  }
  return plain_reply(404, "not found\n");
}

}  // namespace quintara
