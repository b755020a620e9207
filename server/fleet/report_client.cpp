// Box-style HTTP client over plain sockets.
#include "fleet/report_client.h"

#include "protocol/base64.h"
#include "protocol/request_target.h"
#include "protocol/text_scan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quintara {
namespace {

constexpr size_t kBoxReceiveLimit = 1024;  // bytes a box reads of a reply
// A box's User-Agent is the daemon's version text (set by the build from the
// daemon's code).
constexpr const char *kUserAgent = MORVO_VERSION;

// Only numeric IPv4 and IPv6 addresses are accepted, and no name lookup is done. The function
// returns -1 when the address does not parse, the socket cannot be made or the connect fails. A
// connect interrupted by a signal is retried.
int connect_to(const HttpEndpoint &server) {
  sockaddr_storage address{};
  socklen_t length;
  auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
  auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
  if (inet_pton(AF_INET, server.host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(server.port));
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, server.host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(server.port));
    length = sizeof *v6;
  } else {
    return -1;
  }
  int sock = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  int rc;
  do {
    rc = connect(sock, reinterpret_cast<sockaddr *>(&address), length);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    close(sock);
    return -1;
  }
  return sock;
}

// send may take only part of the data, so the loop resumes at the offset sent so far. MSG_NOSIGNAL
// turns a closed peer into an error rather than SIGPIPE. A return of zero or an error gives false.
bool send_all(int sock, const std::string &data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t count = send(sock, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

// The request has the request line, Host and User-Agent, then the blank line, with no Connection
// header.
HttpExchange http_get(const HttpEndpoint &server, const std::string &target, ReadMode mode) {
  return http_exchange(
      server, "GET " + target + " HTTP/1.1\r\nHost: " + server.host + "\r\nUser-Agent: " + kUserAgent + "\r\n\r\n",
      mode);
}

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kContentLengthField = "\r\nContent-Length:";

// A match counts only if the whole needle ends at or before `to`. This keeps the search inside the
// header when `to` is the blank line.
size_t find_caseless(const std::string &text, std::string_view needle, size_t from, size_t to) {
  for (size_t at = from; at + needle.size() <= to; ++at)
    if (strncasecmp(text.c_str() + at, needle.data(), needle.size()) == 0) return at;
  return std::string::npos;
}

// Whether `reply` holds a whole reply: the header, then as many body bytes
// as Content-Length says, or chunks up to the last one. A reply with neither
// ends at the close.
bool reply_complete(const std::string &reply, bool head_request) {
  size_t blank = reply.find(kHeaderEnd);
  if (blank == std::string::npos) return false;
  if (head_request) return true;
  size_t body = blank + kHeaderEnd.size();
  // The field name is matched with the CRLF before it, so it matches only at the start of a header
  // line and never inside a longer field name.
  size_t length_at = find_caseless(reply, kContentLengthField, 0, blank);
  if (length_at != std::string::npos) {
    std::string_view value = std::string_view(reply).substr(length_at + kContentLengthField.size());
    // Spaces after the colon are skipped. The min turns npos into the whole length when the value
    // is all spaces.
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    std::optional<int64_t> length = take_decimal(value, 0, INT64_MAX);
    // A value that does not parse counts as 0. With Content-Length 5 and the body starting at byte
    // 100, the reply is complete once 105 bytes have arrived.
    return reply.size() - body >= static_cast<uint64_t>(length.value_or(0));
  }
  if (find_caseless(reply, "\r\nTransfer-Encoding: chunked", 0, blank) != std::string::npos) {
    // Each step reads a hex size, skips its line, the data and the CRLF after it. For
    // "5\r\nhello\r\n0\r\n\r\n", the zero chunk ends the walk once the blank line follows it.
    for (size_t at = body; at < reply.size();) {
      std::string_view size_line = std::string_view(reply).substr(at);
      uint64_t size = take_hex(size_line, SIZE_MAX).value_or(0);
      size_t line_end = reply.find(kLineEnd, at);
      if (line_end == std::string::npos) return false;
      if (size == 0) return reply.find(kHeaderEnd, line_end) != std::string::npos;
      at = line_end + kLineEnd.size() + size + kLineEnd.size();
    }
  }
  // A reply with neither length nor chunking is never complete here, so reading stops only at
  // close.
  return false;
}

}  // namespace

// connected is true once the TCP connect succeeds, even if the send then fails. In that case the
// reply stays empty and the status stays 0.
HttpExchange http_exchange(const HttpEndpoint &server, const std::string &request, ReadMode mode) {
  HttpExchange exchange;
  int sock = connect_to(server);
  if (sock < 0) return exchange;
  exchange.connected = true;

  std::string_view method = request;
  bool head_request = take_prefix(method, "HEAD ");
  if (send_all(sock, request)) {
    char buffer[4096];
    for (;;) {
      // SingleReceive takes one recv of at most 1024 bytes and then stops, even with more data
      // pending.
      size_t room = mode == ReadMode::SingleReceive ? kBoxReceiveLimit : sizeof buffer;
      ssize_t count = recv(sock, buffer, room, 0);
      if (count < 0 && errno == EINTR) continue;
      // A count of zero means the peer closed the connection.
      if (count <= 0) break;
      exchange.reply.append(buffer, static_cast<size_t>(count));
      if (mode == ReadMode::SingleReceive || reply_complete(exchange.reply, head_request)) break;
    }
  }
  close(sock);

  // "HTTP/1.x NNN REASON"
  std::string_view status_line = exchange.reply;
  // "HTTP/1.1 404 Not Found" yields 404. Any other start leaves the status at 0.
  if (take_prefix(status_line, "HTTP/1.") && take_decimal(status_line, 0, 9) && take_prefix(status_line, " ")) {
    std::optional<int64_t> status = parse_decimal(status_line.substr(0, 3), 0, 999);
    if (status) exchange.status = static_cast<int>(*status);
  }
  return exchange;
}

std::string reply_body(const std::string &reply) {
  size_t blank = reply.find(kHeaderEnd);
  return blank == std::string::npos ? std::string() : reply.substr(blank + kHeaderEnd.size());
}

// The leading hex size is read from the body, and up to that many bytes after the first CRLF are
// returned, cut to what was received. A size of zero, or one that does not parse, gives an empty
// string.
std::string first_chunk_text(const std::string &reply) {
  std::string body = reply_body(reply);
  std::string_view size_line = body;
  std::optional<uint64_t> size = take_hex(size_line, SIZE_MAX);
  if (!size || *size == 0) return std::string();
  size_t text_at = body.find(kLineEnd);
  if (text_at == std::string::npos) return std::string();
  text_at += kLineEnd.size();
  return body.substr(text_at, std::min<size_t>(*size, body.size() - text_at));
}

// The whole query is base64-encoded into a single query string after kReportPath.
std::string report_target(const std::string &query) { return std::string(kReportPath) + "?" + base64_encode(query); }

}  // namespace quintara
