// A statistics group as every document and page names it.
#pragma once

#include <cstdint>
#include <string>

namespace quintara {

struct GroupInfo {
  int32_t id = 0;
  std::string description;  // "Group N" until the groups file names it
};

}  // namespace quintara
