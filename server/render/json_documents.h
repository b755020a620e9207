// The same data as the pages, as JSON documents (the paths are in
// protocol/web_paths.h).
// Stored texts go through display_text as everywhere else; '<', '>', '&' and
// U+2028/U+2029 are written as \u escapes, so a document stays harmless even
// when someone pastes it into a page or a script.
#pragma once

#include "model/pages.h"

#include <string>
#include <string_view>

namespace quintara {

// {"devices","users","groups","group_list":[{"id","description","boxes","uptime_leader","record_leader"}]}
std::string render_front_json(const FrontPageData &data);
// {"group":{"id","description"},"limit","uptime_ranking":[box+"rank"],"record_ranking":[box+"rank"]}
std::string render_group_json(const GroupPageData &data);
// {"user","box_count","page","pages","boxes":[box]}: one page of the user's boxes
std::string render_user_json(const UserPageData &data);
// {"box":box,"group":{"id","description"},"boot_count","page","pages","boots":[{"started","length","running"}]}
std::string render_box_json(const BoxPageData &data);
// {"user_count","page","pages","users":[{"name"}]}
std::string render_user_list_json(const UserListData &data);
// {"query","users":[{"name"}],"more_users","boxes":[box],"more_boxes"}: "more_..." when the bound cut the list
std::string render_search_json(const SearchData &data);
// {"error":ERROR,"what":WHAT}: every error under the JSON prefix has this
// shape; ERROR is a fixed text ("not found", "bad request", "method not
// allowed", "busy"), WHAT says what was asked for and may hold stored texts.
std::string render_error_json(std::string_view error, std::string_view what);
// {"error":"not found","what":...}
std::string render_not_found_json(std::string_view what);

// A box is {"id","user","group","uptime","record","os","description","first_seen","last_seen","reporting"};
// times are seconds since the epoch, durations seconds.

}  // namespace quintara
