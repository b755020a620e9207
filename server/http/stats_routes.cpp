// Routes of the statistics server.
#include "http/stats_routes.h"

#include "protocol/base_path.h"
#include "protocol/request_target.h"

#include <cstdio>
#include <memory>
#include <string>

namespace quintara {
namespace {

HttpReply http_reply(Reply reply) {
  HttpReply out;
  out.status = reply.status;
  out.content_type = std::move(reply.content_type);
  out.body = std::move(reply.body);
  out.stream = reply.chunked;
  out.headers = std::move(reply.headers);
  if (reply.retry_after_s > 0) out.headers.emplace_back("Retry-After", std::to_string(reply.retry_after_s));
  if (!reply.location.empty()) out.headers.emplace_back("Location", std::move(reply.location));
  return out;
}

// What the service needs of the request's header fields to choose a
// document's coding and answer a conditional request.
RequestHeaders request_headers(const HttpRequest &request) {
  if (!request.header) return {};
  return {request.header("accept-encoding"), request.header("if-none-match"), request.header("if-modified-since")};
}

void log_refusal(bool enabled, const std::string &peer, const Reply &reply) {
  if (enabled && !reply.log.empty()) std::fprintf(stderr, "%s: %d %s\n", peer.c_str(), reply.status, reply.log.c_str());
}

HttpHandler report_handler(StatsService &service, bool log_refusals) {
  return [&service, log_refusals](const HttpRequest &request, HttpResponder responder) {
    // The sink may run on the writer thread after the request's call has
    // returned: it owns what it needs.
    auto shared = std::make_shared<HttpResponder>(std::move(responder));
    std::string peer(request.peer);
    service.take_report(request.target, request.peer, [shared, peer, log_refusals](Reply reply) {
      log_refusal(log_refusals, peer, reply);
      HttpReply out = http_reply(std::move(reply));
      out.close = true;  // a box sends one report per connection
      shared->send(std::move(out));
    });
  };
}

}  // namespace

void serve_statistics(HttpServer &server, StatsService &service, bool log_refusals, const std::string &base_path) {
  server.route(under_base(base_path, kReportPath), {"GET"}, report_handler(service, log_refusals));
  // The daemon takes only host and port from its server URL: under a base
  // path its reports still come to the root.
  if (!base_path.empty()) server.route(std::string(kReportPath), {"GET"}, report_handler(service, log_refusals));
  server.route(under_base(base_path, kDocumentPath), {"GET", "HEAD"},
               [&service, log_refusals](const HttpRequest &request, HttpResponder responder) {
                 Reply reply = service.document(request.target, request_headers(request));
                 log_refusal(log_refusals, std::string(request.peer), reply);
                 responder.send(http_reply(std::move(reply)));
               });
  server.fallback([&service, log_refusals](const HttpRequest &request, HttpResponder responder) {
    Reply reply = service.other(request.method, request.target, request_headers(request));
    log_refusal(log_refusals, std::string(request.peer), reply);
    responder.send(http_reply(std::move(reply)));
  });
}

}  // namespace quintara
