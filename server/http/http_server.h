// The HTTP front of the statistics server on the h2o library: event loops on
// a few threads, so an idle or slow client costs a connection, not a thread.
// A reply goes out with one write of status line, header and body, also when
// the body is chunked: a box judges its reply by what its single receive
// gets. Handlers may answer later and from any thread (HttpResponder).
#pragma once

#include "http/connection_limiter.h"
#include "protocol/client_address.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quintara {

class AccessLog;
class TlsCertificate;

struct HttpRequest {
  std::string_view method;
  std::string_view target;  // as the client sent it, percent-encoded
  std::string_view peer;    // the client's numeric address, after any trusted proxy
  // A header field by its lower-case name: every line of it joined with ", ",
  // "" when it was not sent. Only while the handler's call lasts.
  std::function<std::string(std::string_view)> header;
};

struct HttpReply {
  int status = 200;
  std::string content_type = "text/plain";  // "": no Content-Type, as for a 304
  std::shared_ptr<const std::string> body;  // may be shared with a cache; none for an empty body
  // The length is not announced: chunked coding for HTTP/1.1, the body up to
  // the close for HTTP/1.0.
  bool stream = false;
  bool close = false;  // close the connection after this reply
  std::vector<std::pair<std::string, std::string>> headers;

  static HttpReply text(int status, std::string body);
};

// Answers one request, exactly once, from any thread. One that is dropped
// unanswered answers 500, so no connection waits for ever.
class HttpResponder {
 public:
  struct Pending;
  explicit HttpResponder(std::unique_ptr<Pending> pending);
  HttpResponder(HttpResponder &&) noexcept;
  HttpResponder &operator=(HttpResponder &&) noexcept;
  ~HttpResponder();

  void send(HttpReply reply);

 private:
  std::unique_ptr<Pending> pending_;
};

using HttpHandler = std::function<void(const HttpRequest &, HttpResponder)>;

struct HttpSettings {
  int threads = kDefaultThreads;  // event loops
  // A whole request must arrive within this time of the connection or last reply.
  int request_timeout_s = kDefaultRequestTimeoutSeconds;
  size_t max_body_bytes = kMaxRequestBodyBytes;  // nothing we serve takes a body; larger ones are refused unread
  // A longer request head is refused with 431 as soon as that much has come.
  size_t max_head_bytes = size_t{kDefaultMaxRequestHeadKib} * 1024;
  ConnectionLimits limits;
  // Peers whose Forwarded or X-Forwarded-For names the client; they are not
  // counted by the per-address connection limit, the client they name is.
  std::vector<AddressRange> trusted_proxies;
  AccessLog *access_log = nullptr;  // none: no access log
  TlsCertificate *tls = nullptr;    // for TLS listeners
};

// What a listener expects at the start of each connection.
enum class ListenerKind {
  Plain,  // HTTP
  Tls,    // HTTPS, with HttpSettings::tls
  Proxy,  // a PROXY protocol header (version 1 or 2) naming the client, then HTTP
};

// The descriptors the HTTP layer holds besides one per open connection: for
// each event loop its poller, its message pipe, its listening descriptor and
// a connection accepted only to be refused, and the connections being closed
// to make room for new ones; each further listener takes one more per loop.
int descriptors_besides_connections(int threads, int listeners = 1);

class HttpServer {
 public:
  explicit HttpServer(const HttpSettings &settings);
  ~HttpServer();
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  // Routes by the percent-decoded path; other methods than `methods` get 405.
  void route(std::string path, std::vector<std::string> methods, HttpHandler handler);
  // For paths without a route; the default answers 404.
  void fallback(HttpHandler handler);

  // Binds a listener to host and port (0: any free port), before start();
  // returns the port, or -1.
  int bind(const std::string &host, int port, ListenerKind kind = ListenerKind::Plain);
  // Runs the event loops on their threads until stop().
  void start();
  // Takes no more connections, ends the open ones and joins the threads.
  // Handlers must have answered (or must answer soon) every request.
  void stop();

  // The connections now and since the start, for the metrics.
  struct ConnectionCounts {
    int open = 0;
    uint64_t refused_per_address = 0;  // the address had its share
    uint64_t refused_total = 0;        // every slot taken, none waiting to give up
    uint64_t given_up = 0;             // waiting ones closed to make room for newcomers
    uint64_t accept_pauses = 0;        // accepting paused, the process out of descriptors
  };
  ConnectionCounts connection_counts() const;

  struct Impl;  // the h2o side, opaque here

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quintara
