// Routing, rendering and caching of the web's pages and JSON documents.
#include "service/web_service.h"

#include "protocol/base_path.h"
#include "protocol/request_target.h"
#include "protocol/web_paths.h"
#include "render/json_documents.h"
#include "render/web_pages.h"
#include "render/web_stylesheet.h"

#include <algorithm>

namespace quintara {
namespace {

constexpr const char *kHtml = "text/html; charset=utf-8";
constexpr const char *kJson = "application/json";
constexpr const char *kCss = "text/css; charset=utf-8";

// A page whose owner (a box's user) or group list is known only from the data
// is stamped after reading it; a report committed in between would go unseen
// by the stamp, so such a page is trusted for this long at most.
constexpr int64_t kLateStampLifetime = 5;  // seconds

const char *content_type(WebFormat format) { return format == WebFormat::Json ? kJson : kHtml; }

std::string route_identity(const WebRoute &route) {
  switch (route.resource) {
    case WebResource::FrontPage:
      return front_path(route.format);
    case WebResource::Group:
      return group_path(route.group, route.limit, route.format);
    case WebResource::User:
      return user_path(route.name, route.format);
    case WebResource::Box:
      return box_path(route.name, route.format);
    case WebResource::Stylesheet:
      break;
  }
  return std::string(kStylesheetPath);
}

Reply web_reply(int status, std::string content_type, std::shared_ptr<const std::string> body) {
  Reply reply;
  reply.status = status;
  reply.content_type = std::move(content_type);
  reply.body = std::move(body);
  return reply;
}

Reply not_found(const WebRoute &route, std::string_view base_path) {
  std::string what = route.resource == WebResource::Group  ? "group " + std::to_string(route.group)
                     : route.resource == WebResource::User ? "user " + route.name
                                                           : "box " + route.name;
  std::string body =
      route.format == WebFormat::Json ? render_not_found_json(what) : render_not_found_page(what, base_path);
  return web_reply(404, content_type(route.format), shared_text(std::move(body)));
}

// A page changes by itself when one of its reporting boxes stops counting as
// reporting.
void expire_with(CachedDocument &document, const std::vector<WebBox> &boxes, int64_t window) {
  for (const WebBox &box : boxes)
    if (box.reporting) document.expire_after(box.last_seen, window);
}

}  // namespace

WebService::WebService(StatsStore &store, Clock clock, int64_t current_window, DocumentCache &cache,
                       std::string base_path, ServerMetrics *metrics)
    : store_(store),
      clock_(std::move(clock)),
      current_window_(current_window),
      cache_(cache),
      base_path_(std::move(base_path)),
      metrics_(metrics) {}

std::optional<Reply> WebService::answer(std::string_view method, std::string_view target) {
  RequestTarget split = split_target(target);
  // "/uptime" typed without its '/': the pages' links are written from the
  // base path, so the front page is only shown at "/uptime/".
  if (!base_path_.empty() && split.path == base_path_) {
    Reply moved = web_reply(301, "text/plain", shared_text("moved to " + base_path_ + "/\n"));
    moved.location = under_base(base_path_, front_path(WebFormat::Html));
    return moved;
  }
  std::optional<std::string_view> site_path = strip_base(base_path_, split.path);
  if (!site_path) return std::nullopt;
  std::optional<WebRoute> route = parse_web_route(*site_path, split.query);
  if (!route) return std::nullopt;
  if (method != "GET" && method != "HEAD") return web_reply(405, "text/plain", shared_text("only GET and HEAD\n"));
  if (route->resource == WebResource::Stylesheet) {
    static const std::shared_ptr<const std::string> stylesheet = shared_text(std::string(web_stylesheet()));
    if (metrics_) metrics_->served(DocumentKind::Stylesheet, false);
    return web_reply(200, kCss, stylesheet);
  }
  std::string identity = route_identity(*route);
  std::shared_ptr<const CachedDocument> document = cache_.find(identity, clock_());
  if (!document && cache_.full()) {
    Reply busy = web_reply(503, "text/plain", shared_text("busy, try again later\n"));
    busy.log = "documents still being sent fill the cache's bound";
    return busy;
  }
  const bool cache_hit = document != nullptr;
  if (!document) document = render(*route, identity);
  if (!document) return not_found(*route, base_path_);
  if (metrics_) metrics_->served(route->format == WebFormat::Json ? DocumentKind::Json : DocumentKind::Page, cache_hit);
  return web_reply(200, document->content_type, document->body);
}

std::shared_ptr<const CachedDocument> WebService::render(const WebRoute &route, const std::string &identity) {
  const DocumentGenerations &generations = store_.generations();
  const int64_t now = clock_();
  const int64_t seen_since = now - current_window_;
  auto document = std::make_shared<CachedDocument>();
  document->content_type = content_type(route.format);
  // Generations are read before the data they cover wherever the data's
  // owner is known beforehand: a report committed in between makes the page
  // stale at once, never the cache wrong.
  document->rendered_under.push_back(generations.stamp(DocumentGenerations::totals()));
  bool json = route.format == WebFormat::Json;
  std::string body;
  switch (route.resource) {
    case WebResource::FrontPage: {
      FrontPageData data = store_.front_page(seen_since);
      for (const GroupSummary &summary : data.group_list) {
        document->rendered_under.push_back(generations.stamp(DocumentGenerations::group(summary.group.id)));
        if (summary.uptime_leader) expire_with(*document, {*summary.uptime_leader}, current_window_);
      }
      document->expires_at = std::min(document->expires_at, now + kLateStampLifetime);
      body = json ? render_front_json(data) : render_front_page(data, base_path_);
      break;
    }
    case WebResource::Group: {
      document->rendered_under.push_back(generations.stamp(DocumentGenerations::group(route.group)));
      std::optional<GroupPageData> data = store_.group_page(route.group, route.limit, seen_since);
      if (!data) return nullptr;
      expire_with(*document, data->uptime_ranking, current_window_);
      body = json ? render_group_json(*data) : render_group_page(*data, base_path_);
      break;
    }
    case WebResource::User: {
      document->rendered_under.push_back(generations.stamp(DocumentGenerations::user(route.name)));
      std::optional<UserPageData> data = store_.user_page(route.name, seen_since);
      if (!data) return nullptr;
      expire_with(*document, data->boxes, current_window_);
      body = json ? render_user_json(*data) : render_user_page(*data, base_path_);
      break;
    }
    case WebResource::Box: {
      std::optional<BoxPageData> data = store_.box_page(route.name, seen_since);
      if (!data) return nullptr;
      document->rendered_under.push_back(generations.stamp(DocumentGenerations::user(data->box.user)));
      expire_with(*document, {data->box}, current_window_);
      document->expires_at = std::min(document->expires_at, now + kLateStampLifetime);
      body = json ? render_box_json(*data) : render_box_page(*data, base_path_);
      break;
    }
    case WebResource::Stylesheet:
      return nullptr;
  }
  document->body = cache_.body(std::move(body));
  cache_.store(identity, document);
  return document;
}

}  // namespace quintara
