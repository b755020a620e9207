// The header fields of a request that choose how a document is sent: its
// coding and whether the client's copy is still good.
#pragma once

#include <string>

namespace quintara {

// Each field as the request had it, every line of it joined with ", "; ""
// when it was not sent.
struct RequestHeaders {
  std::string accept_encoding;
  std::string if_none_match;
  std::string if_modified_since;
};

}  // namespace quintara
