// Reading the groups file.
#include "app/group_names.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace quintara {

std::optional<std::vector<GroupInfo>> read_group_names(std::istream &in, std::string &error) {
  std::vector<GroupInfo> groups;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;

    const char *text = line.c_str() + start;
    char *end = nullptr;
    errno = 0;
    long id = std::strtol(text, &end, 10);
    bool blank_after = *end == ' ' || *end == '\t';
    size_t description_at = line.find_first_not_of(" \t", static_cast<size_t>(end - line.c_str()));
    if (end == text || errno != 0 || id == 0 || id < INT32_MIN || id > INT32_MAX || !blank_after ||
        description_at == std::string::npos) {
      error = "line " + std::to_string(number) + ": expected a group number other than 0 and a description";
      return std::nullopt;
    }
    groups.push_back({static_cast<int32_t>(id), line.substr(description_at)});
  }
  return groups;
}

}  // namespace quintara
