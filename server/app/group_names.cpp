// Reading the groups file.
#include "app/group_names.h"

#include "protocol/text_scan.h"

#include <climits>
#include <string_view>

namespace quintara {

// Reads lines numbered from 1 so that `error` can name the bad one; an id must fit in 32 bits and
// must not be 0, and repeated ids are all kept in file order.
std::optional<std::vector<GroupInfo>> read_group_names(std::istream &in, std::string &error) {
  std::vector<GroupInfo> groups;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;

    std::string_view rest = std::string_view(line).substr(start);
    std::optional<int64_t> id = take_decimal(rest, INT32_MIN, INT32_MAX);
    bool blank_after = !rest.empty() && (rest.front() == ' ' || rest.front() == '\t');
    // For "  7\tNorth side", rest starts at the tab after 7, so the search starts at offset 3 and
    // the description is "North side"; any blanks after it are kept.
    size_t description_at = line.find_first_not_of(" \t", line.size() - rest.size());
    if (!id || *id == 0 || !blank_after || description_at == std::string::npos) {
      error = "line " + std::to_string(number) + ": expected a group number other than 0 and a description";
      return std::nullopt;
    }
    groups.push_back({static_cast<int32_t>(*id), line.substr(description_at)});
  }
  return groups;
}

}  // namespace quintara
