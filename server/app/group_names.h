// The groups file: one group per line, "ID DESCRIPTION" (a decimal id, blanks,
// then the description to the end of the line); empty lines and lines that
// start with '#' are skipped. Groups not named there are called "Group N".
#pragma once

#include "model/group.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace quintara {

// No result, and `error` says which line is wrong, when a line does not parse.
std::optional<std::vector<GroupInfo>> read_group_names(std::istream &in, std::string &error);

}  // namespace quintara
