// What the server answers to one request, independent of the HTTP library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quintara {

struct Reply {
  int status = 200;
  std::string content_type = "text/plain";
  std::shared_ptr<const std::string> body;
  // Report replies go out as one chunk: the box logs the text of the first
  // chunk line, so the text is a single short line.
  bool chunked = false;
  std::string log;            // a line for the server's log when something was refused
  int64_t retry_after_s = 0;  // when a limit refused it: the seconds until it lets one more through
  std::string location;       // for a redirect: the path it leads to
  std::vector<std::pair<std::string, std::string>> headers;  // more header fields, name and value
};

// A body that a reply and a cache may share.
inline std::shared_ptr<const std::string> shared_text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

}  // namespace quintara
