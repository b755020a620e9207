// Formatting combined-log lines and appending them to a descriptor that a
// reopen swaps in place (dup2), so writers need no lock.
#include "http/access_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace quintara {
namespace {

// Each byte below 0x20 or from 0x7F up, and each quote or backslash, becomes \xHH: a tab (0x09) is
// written "\x09", so a client's text can neither close a quoted field nor start a new line.
void append_escaped(std::string &out, std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      char escaped[5];
      // Five bytes hold the backslash, the x, two hex digits and the terminator.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
}

// "[10/Oct/2026:13:55:36 +0000]" in local time, made once a second per thread.
const std::string &time_field(time_t when) {
  // The cache is per thread, so no lock is needed; the field is formatted again only when the
  // second differs from the last one this thread formatted.
  thread_local time_t made_for = -1;
  thread_local std::string text;
  if (when != made_for) {
    tm local{};
    localtime_r(&when, &local);
    char buffer[40];
    // The field has a fixed width of 28 characters, well inside 40.
    size_t length = std::strftime(buffer, sizeof buffer, "[%d/%b/%Y:%H:%M:%S %z]", &local);
    text.assign(buffer, length);
    made_for = when;
  }
  return text;
}

int open_for_append(const std::string &path) {
  // With O_APPEND every write lands at the current end, even if the file is shared; 0640 applies
  // only when the file is created.
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

}  // namespace

std::string access_line(const AccessEntry &entry) {
  std::string line;
  line.reserve(160 + entry.target.size() + entry.user_agent.size() + entry.referer.size());
  line += entry.address.empty() ? std::string_view("-") : entry.address;
  line += " - - ";
  line += time_field(entry.when);
  line += " \"";
  append_escaped(line, entry.method);
  line += ' ';
  append_escaped(line, entry.target);
  // Any version below 0x101, such as 0x100, is logged as HTTP/1.0.
  line += entry.version >= 0x101 ? " HTTP/1.1\" " : " HTTP/1.0\" ";
  line += std::to_string(entry.status);
  line += ' ';
  // A body of zero bytes is logged as "-".
  line += entry.body_bytes == 0 ? std::string("-") : std::to_string(entry.body_bytes);
  line += " \"";
  // An empty field is logged as "-", because escaping empty text adds nothing.
  if (entry.referer.empty()) line += '-';
  append_escaped(line, entry.referer);
  line += "\" \"";
  if (entry.user_agent.empty()) line += '-';
  append_escaped(line, entry.user_agent);
  line += "\"\n";
  return line;
}

AccessLog::AccessLog(std::string path) : path_(std::move(path)) {
  // Standard output is never closed or reopened.
  fd_ = path_ == "-" ? STDOUT_FILENO : open_for_append(path_);
  if (fd_ < 0) throw std::runtime_error(path_ + ": cannot open the access log: " + std::strerror(errno));
}

AccessLog::~AccessLog() {
  if (fd_ != STDOUT_FILENO && fd_ >= 0) ::close(fd_);
}

void AccessLog::write(const AccessEntry &entry) {
  std::string line = access_line(entry);
  // A full disk or a closed pipe loses the line, never the reply.
  (void)!::write(fd_, line.data(), line.size());
}

bool AccessLog::reopen(std::string &error) {
  if (fd_ == STDOUT_FILENO) return true;
  int fresh = open_for_append(path_);
  // dup2 makes fd_ name the new file in one step, so a concurrent write reaches either the old
  // file or the new one, never a closed descriptor.
  if (fresh < 0 || dup2(fresh, fd_) < 0) {
    error = path_ + ": cannot reopen the access log: " + std::strerror(errno);
    // On failure fd_ still names the old file.
    if (fresh >= 0) ::close(fresh);
    return false;
  }
  ::close(fresh);
  return true;
}

}  // namespace quintara
