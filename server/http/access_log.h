// The access log: one line per answered request in the combined log format,
// written by the event loops as they answer, and reopened on request so that
// a log rotated away by its name is let go.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace quintara {

struct AccessEntry {
  std::string_view address;  // the client's, after any trusted proxy
  time_t when = 0;
  std::string_view method;
  std::string_view target;
  int version = 0x101;  // h2o's number: 0x100 HTTP/1.0, 0x101 HTTP/1.1
  int status = 0;
  size_t body_bytes = 0;
  std::string_view referer;     // empty when not sent
  std::string_view user_agent;  // empty when not sent
};

// `%h - - [%d/%b/%Y:%H:%M:%S %z] "%r" %>s %b "%{Referer}i" "%{User-agent}i"`
// with a newline: quotes, backslashes and control bytes from the client are
// written as \xHH, so a line cannot be cut or forged.
std::string access_line(const AccessEntry &entry);

class AccessLog {
 public:
  // "-" is standard output; a file is opened to append, created when
  // missing. Throws std::runtime_error when it cannot be opened.
  explicit AccessLog(std::string path);
  ~AccessLog();
  AccessLog(const AccessLog &) = delete;
  AccessLog &operator=(const AccessLog &) = delete;

  // One write per line, from any thread: appends of whole lines do not mix.
  void write(const AccessEntry &entry);
  // Opens the file by its name again, in place of the one written so far;
  // false with the reason when it cannot (writing goes on to the old one).
  bool reopen(std::string &error);

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace quintara
