// JSON rendering on nlohmann::json, keys in the order written.
#include "render/json_documents.h"

#include "render/display_text.h"

#include <nlohmann/json.hpp>

namespace quintara {
namespace {

using Json = nlohmann::ordered_json;

// Texts from the box pass through display_text; the other fields are written as they are.
// ordered_json keeps the keys in the order listed here.
Json box_json(const WebBox &box) {
  return Json{{"id", display_text(box.id)},
              {"user", display_text(box.user)},
              {"group", box.group},
              {"uptime", box.uptime},
              {"record", box.record},
              {"os", display_text(box.os)},
              {"description", display_text(box.description)},
              {"first_seen", box.first_seen},
              {"last_seen", box.last_seen},
              {"reporting", box.reporting}};
}

Json group_json(const GroupInfo &group) {
  return Json{{"id", group.id}, {"description", display_text(group.description)}};
}

// A missing box becomes JSON null, so the leader keys are still present when a group has no
// leader.
Json optional_box(const std::optional<WebBox> &box) { return box ? box_json(*box) : Json(nullptr); }

// Ranks count from 1 in the list's order. "rank" is inserted first and update then appends the
// box's keys after it, so the third box reads {"rank":3,"id":...}.
Json ranking_json(const std::vector<WebBox> &ranking) {
  Json list = Json::array();
  int rank = 0;
  for (const WebBox &box : ranking) {
    Json entry{{"rank", ++rank}};
    entry.update(box_json(box));
    list.push_back(std::move(entry));
  }
  return list;
}

// The texts are valid UTF-8 already; the replacing handler is a second line
// of defence, never an exception on a stored text.
std::string serialize(const Json &document) {
  std::string text = document.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + 1);
  // '<', '>' and '&' appear only inside strings in JSON, so escaping every one
  // of them changes no structure.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<')
      out.append("\\u003c");
    else if (c == '>')
      out.append("\\u003e");
    else if (c == '&')
      out.append("\\u0026");
    else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
             (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      // This skips the two following bytes, which are already covered by the six-character escape.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Every document ends with a line end. render_front_json relies on that when it strips one from
  // each part.
  out.push_back('\n');
  return out;
}

}  // namespace

// Example with two groups: {"devices":5,"users":3,"groups":2,"group_list":[{...},{...}]} followed
// by a newline.
std::string render_front_json(const FrontPageData &data) {
  // One group at a time: a whole tree of thousands of groups and their
  // leaders would take many times the text's size while it is written.
  std::string out = "{\"devices\":" + std::to_string(data.devices) + ",\"users\":" + std::to_string(data.users) +
                    ",\"groups\":" + std::to_string(data.groups) + ",\"group_list\":[";
  bool first = true;
  for (const GroupSummary &summary : data.group_list) {
    Json entry = group_json(summary.group);
    entry["boxes"] = summary.boxes;
    entry["uptime_leader"] = optional_box(summary.uptime_leader);
    entry["record_leader"] = optional_box(summary.record_leader);
    if (!first) out.push_back(',');
    first = false;
    // Each group goes through serialize, so the escaping of < > & and U+2028/U+2029 applies to
    // every part of the hand-built document too.
    std::string part = serialize(entry);
    part.pop_back();  // its line end
    out.append(part);
  }
  out.append("]}\n");
  return out;
}

std::string render_group_json(const GroupPageData &data) {
  return serialize(Json{{"group", group_json(data.group)},
                        {"limit", data.limit},
                        {"uptime_ranking", ranking_json(data.uptime_ranking)},
                        {"record_ranking", ranking_json(data.record_ranking)}});
}

// boxes holds only the requested page. box_count and pages describe the whole set.
std::string render_user_json(const UserPageData &data) {
  Json boxes = Json::array();
  for (const WebBox &box : data.boxes) boxes.push_back(box_json(box));
  return serialize(Json{{"user", display_text(data.user)},
                        {"box_count", data.box_count},
                        {"page", data.span.page},
                        {"pages", data.span.pages},
                        {"boxes", boxes}});
}

std::string render_user_list_json(const UserListData &data) {
  Json users = Json::array();
  for (const std::string &user : data.users) users.push_back(Json{{"name", display_text(user)}});
  return serialize(
      Json{{"user_count", data.user_count}, {"page", data.span.page}, {"pages", data.span.pages}, {"users", users}});
}

std::string render_search_json(const SearchData &data) {
  Json users = Json::array();
  for (const std::string &user : data.users) users.push_back(Json{{"name", display_text(user)}});
  Json boxes = Json::array();
  for (const WebBox &box : data.boxes) boxes.push_back(box_json(box));
  return serialize(Json{{"query", display_text(data.query)},
                        {"users", users},
                        {"more_users", data.more_users},
                        {"boxes", boxes},
                        {"more_boxes", data.more_boxes}});
}

// The group object is built from the box's group and the page's description, so that description
// goes through display_text in group_json.
std::string render_box_json(const BoxPageData &data) {
  Json boots = Json::array();
  for (const Boot &boot : data.boots)
    boots.push_back(Json{{"started", boot.started}, {"length", boot.length}, {"running", boot.running}});
  return serialize(Json{{"box", box_json(data.box)},
                        {"group", group_json({data.box.group, data.group_description})},
                        {"boot_count", data.boot_count},
                        {"page", data.span.page},
                        {"pages", data.span.pages},
                        {"boots", boots}});
}

// `what` may echo the request and goes through display_text. `error` is written as given.
std::string render_error_json(std::string_view error, std::string_view what) {
  return serialize(Json{{"error", std::string(error)}, {"what", display_text(what)}});
}

std::string render_not_found_json(std::string_view what) { return render_error_json("not found", what); }

}  // namespace quintara
