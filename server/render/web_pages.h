// The pages of the rankings on the web, rendered from plain data: the front
// page, a group's two rankings, a user's boxes and a box with its boots, the
// list of users and the search's results.
// Each links the site's paths under `base_path` (--base-path; "" for the
// root).
#pragma once

#include "model/pages.h"

#include <string>
#include <string_view>

namespace quintara {

std::string render_front_page(const FrontPageData &data, std::string_view base_path);
std::string render_group_page(const GroupPageData &data, std::string_view base_path);
std::string render_user_page(const UserPageData &data, std::string_view base_path);
std::string render_box_page(const BoxPageData &data, std::string_view base_path);
std::string render_user_list_page(const UserListData &data, std::string_view base_path);
// What a search found; the search form holds its text.
std::string render_search_page(const SearchData &data, std::string_view base_path);
// The search form alone with `why` no search was made (no text, too short, too long).
std::string render_search_refused_page(std::string_view text, std::string_view why, std::string_view base_path);
// The page of a 404: `what` says what was asked for (a stored text is fine).
std::string render_not_found_page(std::string_view what, std::string_view base_path);

}  // namespace quintara
