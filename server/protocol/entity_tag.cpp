// If-None-Match by its bytes: "*", or entity tags separated by commas.
#include "protocol/entity_tag.h"

namespace quintara {
namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

std::string quoted_entity_tag(std::string_view opaque) { return "\"" + std::string(opaque) + "\""; }

bool none_match_hits(std::string_view field, std::string_view tag) {
  while (!field.empty() && separator(field.front())) field.remove_prefix(1);
  while (!field.empty() && separator(field.back())) field.remove_suffix(1);
  if (field == "*") return true;
  if (tag.size() < 2 || tag.front() != '"' || tag.back() != '"') return false;
  while (true) {
    while (!field.empty() && separator(field.front())) field.remove_prefix(1);
    if (field.empty()) return false;
    if (field.substr(0, 2) == "W/") field.remove_prefix(2);
    if (field.empty() || field.front() != '"') return false;
    size_t close = field.find('"', 1);
    if (close == std::string_view::npos) return false;
    if (field.substr(0, close + 1) == tag) return true;
    field.remove_prefix(close + 1);
  }
}

}  // namespace quintara
