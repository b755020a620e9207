// HTTP server on h2o's own event loop: one loop per thread, each accepting
// from the shared listening socket, with our admission limits at accept and
// our guard in front of h2o's reading of each connection.
#include "http/http_server.h"

#include "http/access_log.h"
#include "http/client_address.h"
#include "http/memory_return.h"
#include "http/request_head.h"
#include "http/request_head_guard.h"
#include "http/tls_certificate.h"
#include "protocol/forwarded_client.h"
#include "protocol/proxy_header.h"
#include "protocol/request_target.h"

#define H2O_USE_LIBUV 0
#include <h2o.h>
#include <h2o/multithread.h>
#include <h2o/socket/evloop.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
// h2o 2.2 keeps freed buffers in per-thread lists for reuse and never frees
// them, and does not free a context's message queue when it destroys it:
// memory of the library that the leak checker is not to count against us.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:h2o_mem_alloc_recycle\nleak:h2o_multithread_create_queue\n";
}
#endif

namespace quintara {
namespace {

constexpr int kAcceptsPerWakeup = 64;
constexpr auto kStopGrace = std::chrono::seconds(2);  // for open connections to end when stopping
// Out of descriptors, a loop stops watching the listening socket this long:
// it stays readable, and accepting again at once would only spin.
constexpr uint64_t kAcceptPauseMs = 100;
// Per event loop: its poller, its message pipe (two), its listening
// descriptor and a connection accepted only to be refused.
constexpr int kDescriptorsPerLoop = 5;
// A header's name as h2o keeps it, in lower case.
constexpr std::string_view kForwardedHeader = "forwarded";

const char *reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string join(const std::vector<std::string> &words, const char *separator) {
  std::string out;
  for (const std::string &word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

// Keeps a reply body alive until h2o has written it and disposes the request.
struct BodyHolder {
  std::shared_ptr<const std::string> body;
};

void dispose_body(void *holder) { static_cast<BodyHolder *>(holder)->~BodyHolder(); }

h2o_generator_t finished_generator = {nullptr, nullptr};

// Writes the reply on the loop thread that owns the request: one h2o_send of
// the whole body, which h2o writes together with the header.
void send_reply(h2o_req_t *req, HttpReply reply) {
  bool head = h2o_memis(req->input.method.base, req->input.method.len, H2O_STRLIT("HEAD"));
  req->res.status = reply.status;
  req->res.reason = reason_phrase(reply.status);
  if (!reply.content_type.empty()) {
    h2o_iovec_t type = h2o_strdup(&req->pool, reply.content_type.data(), reply.content_type.size());
    h2o_add_header(&req->pool, &req->res.headers, H2O_TOKEN_CONTENT_TYPE, "Content-Type", type.base, type.len);
  }
  if (reply.stream && !head && req->version >= 0x101 && reply.body && !reply.body->empty()) {
    // The chunk is framed here, for every status: h2o frames only 200
    // replies itself and leaves a body it is given framed as it is.
    char size_line[24];
    int size_length = std::snprintf(size_line, sizeof size_line, "%zx\r\n", reply.body->size());
    reply.body = std::make_shared<const std::string>(std::string(size_line, static_cast<size_t>(size_length)) +
                                                     *reply.body + "\r\n0\r\n\r\n");
    h2o_add_header(&req->pool, &req->res.headers, H2O_TOKEN_TRANSFER_ENCODING, "Transfer-Encoding",
                   H2O_STRLIT("chunked"));
  }
  size_t body_size = reply.body ? reply.body->size() : 0;
  for (const auto &header : reply.headers) {
    h2o_iovec_t name = h2o_strdup(&req->pool, header.first.data(), header.first.size());
    h2o_iovec_t value = h2o_strdup(&req->pool, header.second.data(), header.second.size());
    h2o_add_header_by_str(&req->pool, &req->res.headers, name.base, name.len, 1, nullptr, value.base, value.len);
  }
  if (reply.close) req->http1_is_persistent = 0;
  // A HEAD reply announces the length of the body it leaves out; a 304 has
  // none of its own and names none.
  if ((!reply.stream || head) && reply.status != 304) req->res.content_length = body_size;
  h2o_start_response(req, &finished_generator);
  if (head || body_size == 0) {
    h2o_send(req, nullptr, 0, H2O_SEND_STATE_FINAL);
    return;
  }
  void *memory = h2o_mem_alloc_shared(&req->pool, sizeof(BodyHolder), dispose_body);
  auto *holder = new (memory) BodyHolder{std::move(reply.body)};
  h2o_iovec_t chunk = h2o_iovec_init(holder->body->data(), holder->body->size());
  h2o_send(req, &chunk, 1, H2O_SEND_STATE_FINAL);
}

// Every line of a request's header field, joined as one.
std::string joined_header(const h2o_req_t *req, std::string_view name) {
  std::string value;
  for (ssize_t i = -1; (i = h2o_find_header_by_str(&req->headers, name.data(), name.size(), i)) >= 0;) {
    if (!value.empty()) value += ", ";
    value.append(req->headers.entries[i].value.base, req->headers.entries[i].value.len);
  }
  return value;
}

std::string_view header_value(const h2o_req_t *req, const h2o_token_t *token) {
  ssize_t found = h2o_find_header(&req->headers, token, -1);
  if (found < 0) return {};
  const h2o_iovec_t &value = req->headers.entries[found].value;
  return {value.base, value.len};
}

}  // namespace

int descriptors_besides_connections(int threads, int listeners) {
  return std::max(1, threads) * (kDescriptorsPerLoop + std::max(0, listeners - 1)) + kMaxConnectionsClosing;
}

HttpReply HttpReply::text(int status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::make_shared<const std::string>(std::move(body));
  return reply;
}

struct Worker;

struct HttpResponder::Pending {
  Worker *worker;
  h2o_req_t *req;
};

namespace {

// A message to a loop: a reply from another thread, the order to close a
// connection of the loop to make room for one another loop accepted, or the
// order to stop.
struct LoopMessage {
  enum class Kind { Reply, Evict, Stop };
  h2o_multithread_message_t super;
  Kind kind;
  h2o_req_t *req = nullptr;      // Reply
  HttpReply *reply = nullptr;    // Reply, owned
  ConnectionLimiter::Id id = 0;  // Evict
};

// The receiver of a loop's messages, and the loop it belongs to.
struct Inbox {
  h2o_multithread_receiver_t receiver;
  Worker *worker;
};

// The loop's timer that starts accepting again after a pause.
struct AcceptPause {
  h2o_timeout_entry_t entry;
  Worker *worker;
};

// A loop's own descriptor of one listening socket.
struct LoopListener {
  Worker *worker = nullptr;
  int fd = -1;
  ListenerKind kind = ListenerKind::Plain;
  h2o_socket_t *sock = nullptr;
};

struct Connection;

// The time a connection of a PROXY listener has to send its header.
struct ProxyDeadline {
  h2o_timeout_entry_t entry{};
  Connection *connection = nullptr;
};

// An open connection; its socket's on_close.data points to its guard.
struct Connection : RequestHeadGuard {
  Connection(Worker *worker, h2o_socket_t *sock, int fd, size_t max_head_bytes, ConnectionLimiter::Id id,
             std::string address)
      : RequestHeadGuard(sock, fd, max_head_bytes), worker(worker), id(id), address(std::move(address)) {
    proxy_deadline.connection = this;
  }

  static Connection *of(h2o_socket_t *sock) { return static_cast<Connection *>(RequestHeadGuard::of(sock)); }

  Worker *worker;
  ConnectionLimiter::Id id;
  std::string address;             // the peer's, or the client a PROXY header named
  bool via_trusted_proxy = false;  // its requests may name their client
  std::string client;              // the current request's client
  ProxyDeadline proxy_deadline;

 protected:
  void request_awaited() override;
};

struct Route {
  std::string path;
  std::vector<std::string> methods;
  HttpHandler handler;
};

thread_local Worker *current_worker = nullptr;

}  // namespace

struct Worker {
  HttpServer::Impl *server = nullptr;
  int index = 0;  // in the server's workers, as the connection limiter names it
  std::vector<LoopListener> listeners;
  h2o_context_t ctx;
  h2o_accept_ctx_t accept_ctx{};      // HTTP
  h2o_accept_ctx_t tls_accept_ctx{};  // HTTPS
  h2o_timeout_t accept_pause_timeout{};
  h2o_timeout_t proxy_header_timeout{};
  AcceptPause accept_pause{};
  Inbox inbox{};
  MemoryReturn memory_return;
  std::unordered_map<ConnectionLimiter::Id, Connection *> connections;
  bool stopping = false;
  std::thread thread;
};

struct HttpServer::Impl {
  // h2o calls the handler with the handler object it made; ours carries us.
  struct RouteHandler {
    h2o_handler_t super;
    Impl *server;
  };

  explicit Impl(const HttpSettings &settings) : settings(settings), limiter(settings.limits) {}

  void dispatch(Worker *worker, h2o_req_t *req);
  void prepare(Worker *worker);
  void run(Worker *worker);
  void accept_connections(LoopListener *listener);
  void hand_to_h2o(Worker *worker, h2o_socket_t *sock, h2o_accept_ctx_t *accept_ctx);
  void send_now(h2o_req_t *req, HttpReply reply);
  void log_access(h2o_req_t *req, const Connection *connection, int status, size_t body_bytes);
  void pause_accepting(Worker *worker);
  void evict(Worker *worker, ConnectionLimiter::Id id, int owner);
  void begin_stop(Worker *worker);

  HttpSettings settings;
  ConnectionLimiter limiter;
  // Loops that take no more connections, so send no more evictions: a loop
  // ends only once all do, so that none is sent to a loop that has ended.
  std::atomic<int> loops_not_accepting{0};
  // Connections refused or given up by the limits; each is rare beside
  // the connections served, and counted where the limiter decided.
  std::atomic<uint64_t> refused_per_address{0};
  std::atomic<uint64_t> refused_total{0};
  std::atomic<uint64_t> given_up{0};
  std::atomic<uint64_t> accept_pauses{0};  // no descriptor left to accept with
  std::vector<Route> routes;
  HttpHandler fallback = [](const HttpRequest &, HttpResponder responder) {
    responder.send(HttpReply::text(404, "not found\n"));
  };
  h2o_globalconf_t config;
  struct Bound {
    int fd;
    ListenerKind kind;
  };
  std::vector<Bound> listeners;
  std::vector<std::unique_ptr<Worker>> workers;
};

HttpResponder::HttpResponder(std::unique_ptr<Pending> pending) : pending_(std::move(pending)) {}
HttpResponder::HttpResponder(HttpResponder &&) noexcept = default;
HttpResponder &HttpResponder::operator=(HttpResponder &&) noexcept = default;

HttpResponder::~HttpResponder() {
  if (pending_) send(HttpReply::text(500, "internal error\n"));
}

void HttpResponder::send(HttpReply reply) {
  if (!pending_) return;
  std::unique_ptr<Pending> pending = std::move(pending_);
  if (current_worker == pending->worker) {
    pending->worker->server->send_now(pending->req, std::move(reply));
    return;
  }
  auto *message = new LoopMessage{{}, LoopMessage::Kind::Reply};
  message->req = pending->req;
  message->reply = new HttpReply(std::move(reply));
  h2o_multithread_send_message(&pending->worker->inbox.receiver, &message->super);
}

void Connection::request_awaited() { worker->server->limiter.request_awaited(id); }

namespace {

// Closes a connection of this loop to make room for a new one: at once when
// h2o waits for its request; else (the request came meanwhile) its peer sees
// the end and h2o closes it when it next reads or writes.
void close_for_room(Worker *worker, ConnectionLimiter::Id id) {
  auto found = worker->connections.find(id);
  if (found == worker->connections.end()) return;  // it has closed already
  Connection *connection = found->second;
  int fd = connection->fd();
  if (!connection->close_while_waiting()) shutdown(fd, SHUT_RDWR);
}

void on_connection_closed(void *data) {
  auto *connection = static_cast<Connection *>(static_cast<RequestHeadGuard *>(data));
  connection->detach();
  if (h2o_timeout_is_linked(&connection->proxy_deadline.entry)) h2o_timeout_unlink(&connection->proxy_deadline.entry);
  connection->worker->memory_return.buffer_freed(connection->largest_input());
  connection->worker->server->limiter.release(connection->id);
  connection->worker->connections.erase(connection->id);
  delete connection;
}

void on_listener_readable(h2o_socket_t *sock, const char *error) {
  auto *listener = static_cast<LoopListener *>(sock->data);
  if (error == nullptr) listener->worker->server->accept_connections(listener);
}

void on_accept_pause_over(h2o_timeout_entry_t *entry) {
  Worker *worker = reinterpret_cast<AcceptPause *>(entry)->worker;
  if (worker->stopping) return;
  for (LoopListener &listener : worker->listeners)
    if (listener.sock != nullptr) h2o_socket_read_start(listener.sock, on_listener_readable);
}

bool is_trusted_proxy(const HttpSettings &settings, const std::string &address) {
  return std::any_of(settings.trusted_proxies.begin(), settings.trusted_proxies.end(),
                     [&address](const AddressRange &range) { return range_contains(range, address); });
}

void on_proxy_header_late(h2o_timeout_entry_t *entry) {
  Connection *connection = reinterpret_cast<ProxyDeadline *>(entry)->connection;
  shutdown(connection->fd(), SHUT_RDWR);  // the read that sees it closes the connection
}

// Reads a PROXY listener's header; once whole, the connection counts as the
// client it names and goes on to h2o with the bytes after the header.
void on_proxy_header_read(h2o_socket_t *sock, const char *error) {
  Connection *connection = Connection::of(sock);
  if (connection == nullptr) return;
  if (error != nullptr) return h2o_socket_close(sock);
  ProxyHeader header = parse_proxy_header({sock->input->bytes, sock->input->size});
  if (header.state == ProxyHeader::State::Incomplete) return;
  if (header.state == ProxyHeader::State::Malformed) return h2o_socket_close(sock);
  h2o_timeout_unlink(&connection->proxy_deadline.entry);
  h2o_socket_read_stop(sock);
  h2o_buffer_consume(&sock->input, header.length);
  Worker *worker = connection->worker;
  if (!header.address.empty()) connection->address = header.address;
  if (!worker->server->limiter.readdress(connection->id, address_block(connection->address)))
    return h2o_socket_close(sock);
  connection->via_trusted_proxy = is_trusted_proxy(worker->server->settings, connection->address);
  worker->server->hand_to_h2o(worker, sock, &worker->accept_ctx);
}

void on_loop_messages(h2o_multithread_receiver_t *receiver, h2o_linklist_t *messages) {
  Worker *worker = reinterpret_cast<Inbox *>(receiver)->worker;
  while (!h2o_linklist_is_empty(messages)) {
    auto *message = H2O_STRUCT_FROM_MEMBER(LoopMessage, super.link, messages->next);
    h2o_linklist_unlink(&message->super.link);
    switch (message->kind) {
      case LoopMessage::Kind::Reply:
        worker->server->send_now(message->req, std::move(*message->reply));
        break;
      case LoopMessage::Kind::Evict:
        close_for_room(worker, message->id);
        break;
      case LoopMessage::Kind::Stop:
        worker->server->begin_stop(worker);
        break;
    }
    delete message->reply;
    delete message;
  }
}

int on_request(h2o_handler_t *handler, h2o_req_t *req) {
  auto *self = reinterpret_cast<HttpServer::Impl::RouteHandler *>(handler);
  self->server->dispatch(current_worker, req);
  return 0;
}

}  // namespace

void HttpServer::Impl::accept_connections(LoopListener *listener) {
  Worker *worker = listener->worker;
  for (int i = 0; i < kAcceptsPerWakeup && !worker->stopping; ++i) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int fd = accept4(listener->fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pause_accepting(worker);
      return;  // none waiting, or no descriptor to take one with
    }
    ClientAddress client = client_address(peer);
    // A proxy's connections count in all only; the client each names
    // counts by its address once named (by the PROXY header here, by a
    // forwarding header for each request from a trusted proxy).
    bool speaks_for_others = listener->kind == ListenerKind::Proxy || is_trusted_proxy(settings, client.text);
    ConnectionLimiter::Admission admission =
        limiter.admit(speaks_for_others ? std::string() : client.counted_as, worker->index);
    if (!admission.admitted) {
      std::atomic<uint64_t> &refusals =
          admission.refusal == ConnectionLimiter::Refusal::PerAddress ? refused_per_address : refused_total;
      refusals.fetch_add(1, std::memory_order_relaxed);
      close(fd);
      continue;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // What one wake-up reads of a connection is what its receive buffer
    // holds: about twice the head's bound, so the guard sees a head that is
    // too large before much more of it is in memory.
    int receive_buffer = static_cast<int>(settings.max_head_bytes);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    h2o_socket_t *sock = h2o_evloop_socket_create(worker->ctx.loop, fd, H2O_SOCKET_FLAG_IS_ACCEPTED_CONNECTION);
    auto *connection = new Connection(worker, sock, fd, settings.max_head_bytes, admission.id, std::move(client.text));
    worker->connections.emplace(admission.id, connection);
    sock->on_close.cb = on_connection_closed;
    sock->on_close.data = static_cast<RequestHeadGuard *>(connection);
    if (listener->kind == ListenerKind::Proxy) {
      connection->proxy_deadline.entry.cb = on_proxy_header_late;
      h2o_timeout_link(worker->ctx.loop, &worker->proxy_header_timeout, &connection->proxy_deadline.entry);
      h2o_socket_read_start(sock, on_proxy_header_read);
    } else {
      connection->via_trusted_proxy = speaks_for_others;
      hand_to_h2o(worker, sock, listener->kind == ListenerKind::Tls ? &worker->tls_accept_ctx : &worker->accept_ctx);
    }
    if (admission.evicts) {
      given_up.fetch_add(1, std::memory_order_relaxed);
      evict(worker, admission.evicted, admission.evicted_owner);
    }
  }
}

// h2o takes the connection over (after the TLS handshake, for HTTPS), with
// the guard in front of its reading.
void HttpServer::Impl::hand_to_h2o(Worker *, h2o_socket_t *sock, h2o_accept_ctx_t *accept_ctx) {
  h2o_accept(accept_ctx, sock);
  if (RequestHeadGuard *guard = RequestHeadGuard::of(sock)) guard->rearm();
}

// The reply, its line in the access log, and the guard back in front of the
// callback h2o set to write it.
void HttpServer::Impl::send_now(h2o_req_t *req, HttpReply reply) {
  h2o_socket_t *sock = req->conn->callbacks->get_socket(req->conn);
  Connection *connection = sock != nullptr ? Connection::of(sock) : nullptr;
  // The line is written before h2o has the reply, while the request is
  // certainly whole; the body's length is known from the reply already.
  if (settings.access_log != nullptr) {
    bool head = h2o_memis(req->input.method.base, req->input.method.len, H2O_STRLIT("HEAD"));
    log_access(req, connection, reply.status, head || !reply.body ? 0 : reply.body->size());
  }
  send_reply(req, std::move(reply));
  if (connection != nullptr) connection->rearm();
}

void HttpServer::Impl::log_access(h2o_req_t *req, const Connection *connection, int status, size_t body_bytes) {
  AccessEntry entry;
  if (connection != nullptr) entry.address = connection->client.empty() ? connection->address : connection->client;
  entry.when = std::time(nullptr);
  entry.method = {req->input.method.base, req->input.method.len};
  entry.target = {req->input.path.base, req->input.path.len};
  entry.version = req->version;
  entry.status = status;
  entry.body_bytes = body_bytes;
  entry.referer = header_value(req, H2O_TOKEN_REFERER);
  entry.user_agent = header_value(req, H2O_TOKEN_USER_AGENT);
  settings.access_log->write(entry);
}

void HttpServer::Impl::pause_accepting(Worker *worker) {
  if (worker->listeners.empty() || h2o_timeout_is_linked(&worker->accept_pause.entry)) return;
  accept_pauses.fetch_add(1, std::memory_order_relaxed);
  for (LoopListener &listener : worker->listeners)
    if (listener.sock != nullptr) h2o_socket_read_stop(listener.sock);
  h2o_timeout_link(worker->ctx.loop, &worker->accept_pause_timeout, &worker->accept_pause.entry);
}

// A connection belongs to the loop that accepted it: only that loop may
// close it, for only it knows whether its descriptor still names it.
void HttpServer::Impl::evict(Worker *worker, ConnectionLimiter::Id id, int owner) {
  Worker *target = workers.at(static_cast<size_t>(owner)).get();
  if (target == worker) return close_for_room(worker, id);
  auto *message = new LoopMessage{{}, LoopMessage::Kind::Evict};
  message->id = id;
  h2o_multithread_send_message(&target->inbox.receiver, &message->super);
}

void HttpServer::Impl::dispatch(Worker *worker, h2o_req_t *req) {
  HttpResponder responder(std::make_unique<HttpResponder::Pending>(HttpResponder::Pending{worker, req}));
  // Nothing may unwind into h2o: a handler that throws gets its request
  // answered 500 (by the responder it was given, or by ours when it got none).
  try {
    HttpRequest request;
    request.method = std::string_view(req->input.method.base, req->input.method.len);
    request.target = std::string_view(req->input.path.base, req->input.path.len);
    request.header = [req](std::string_view name) { return joined_header(req, name); };
    // The address was read at accept; asking the kernel again would cost a
    // call per request.
    h2o_socket_t *sock = req->conn->callbacks->get_socket(req->conn);
    if (Connection *connection = sock != nullptr ? Connection::of(sock) : nullptr) {
      limiter.request_arrived(connection->id);
      connection->client = connection->address;
      if (connection->via_trusted_proxy) {
        ForwardingHeaders forwarding;
        for (ssize_t i = -1; (i = h2o_find_header(&req->headers, H2O_TOKEN_X_FORWARDED_FOR, i)) >= 0;)
          forwarding.x_forwarded_for.emplace_back(req->headers.entries[i].value.base,
                                                  req->headers.entries[i].value.len);
        for (ssize_t i = -1;
             (i = h2o_find_header_by_str(&req->headers, kForwardedHeader.data(), kForwardedHeader.size(), i)) >= 0;)
          forwarding.forwarded.emplace_back(req->headers.entries[i].value.base, req->headers.entries[i].value.len);
        connection->client = forwarded_client(connection->address, forwarding, settings.trusted_proxies);
        // The client the proxy names has its share of connections, as it
        // would have when it came itself.
        if (!limiter.readdress(connection->id, address_block(connection->client))) {
          refused_per_address.fetch_add(1, std::memory_order_relaxed);
          HttpReply refusal = HttpReply::text(503, "too many connections from your address\n");
          refusal.close = true;
          return responder.send(std::move(refusal));
        }
      }
      request.peer = connection->client;
    }
    // The head is still at the start of the input until the reply is out.
    // Pipelined requests come here without a read of their own: their heads
    // are bounded here as well.
    if (sock != nullptr) {
      HeadVerdict verdict = check_request_head({sock->input->bytes, sock->input->size}, settings.max_head_bytes);
      if (verdict.status != 0) {
        HttpReply refusal = HttpReply::text(verdict.status, std::string(verdict.reason) + "\n");
        refusal.close = true;
        return responder.send(std::move(refusal));
      }
    }

    std::string path = percent_decode(split_target(request.target).path);
    for (const Route &route : routes) {
      if (route.path != path) continue;
      for (const std::string &method : route.methods)
        if (request.method == method) return route.handler(request, std::move(responder));
      HttpReply refusal = HttpReply::text(405, "only " + join(route.methods, " and ") + "\n");
      refusal.headers.emplace_back("Allow", join(route.methods, ", "));
      return responder.send(std::move(refusal));
    }
    fallback(request, std::move(responder));
  } catch (...) {
    responder.send(HttpReply::text(500, "internal error\n"));
  }
}

void HttpServer::Impl::begin_stop(Worker *worker) {
  worker->stopping = true;
  if (h2o_timeout_is_linked(&worker->accept_pause.entry)) h2o_timeout_unlink(&worker->accept_pause.entry);
  for (LoopListener &listener : worker->listeners) {
    if (listener.sock == nullptr) continue;
    h2o_socket_read_stop(listener.sock);
    h2o_socket_close(listener.sock);
    listener.sock = nullptr;
  }
  // The peers see the end; h2o closes each connection when it reads it.
  for (const auto &[id, connection] : worker->connections) shutdown(connection->fd(), SHUT_RDWR);
}

// Sets up a loop on the thread that runs it: h2o keeps a buffer allocator
// per thread, and a socket uses the one of the thread that made it.
void HttpServer::Impl::prepare(Worker *worker) {
  h2o_context_init(&worker->ctx, h2o_evloop_create(), &config);
  worker->accept_ctx.ctx = &worker->ctx;
  worker->accept_ctx.hosts = config.hosts;
  worker->tls_accept_ctx = worker->accept_ctx;
  if (settings.tls != nullptr) worker->tls_accept_ctx.ssl_ctx = settings.tls->context();
  worker->inbox.worker = worker;
  h2o_multithread_register_receiver(worker->ctx.queue, &worker->inbox.receiver, on_loop_messages);
  h2o_timeout_init(worker->ctx.loop, &worker->accept_pause_timeout, kAcceptPauseMs);
  worker->accept_pause.entry.cb = on_accept_pause_over;
  worker->accept_pause.worker = worker;
  h2o_timeout_init(worker->ctx.loop, &worker->proxy_header_timeout, config.http1.req_timeout);
  worker->memory_return.start(worker->ctx.loop);
  for (LoopListener &listener : worker->listeners) {
    listener.sock = h2o_evloop_socket_create(worker->ctx.loop, listener.fd, H2O_SOCKET_FLAG_DONT_READ);
    listener.sock->data = &listener;
    h2o_socket_read_start(listener.sock, on_listener_readable);
  }
}

void HttpServer::Impl::run(Worker *worker) {
  current_worker = worker;
  while (!worker->stopping) h2o_evloop_run(worker->ctx.loop, INT32_MAX);
  ++loops_not_accepting;
  auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  auto all_stopped_accepting = [this] { return loops_not_accepting.load() == static_cast<int>(workers.size()); };
  while ((!worker->connections.empty() || !all_stopped_accepting()) && std::chrono::steady_clock::now() < deadline)
    h2o_evloop_run(worker->ctx.loop, 10);
  // Messages sent before the last loop stopped accepting.
  h2o_evloop_run(worker->ctx.loop, 0);

  h2o_multithread_unregister_receiver(worker->ctx.queue, &worker->inbox.receiver);
  h2o_loop_t *loop = worker->ctx.loop;
  h2o_timeout_dispose(loop, &worker->accept_pause_timeout);
  for (const auto &[id, connection] : worker->connections)
    if (h2o_timeout_is_linked(&connection->proxy_deadline.entry)) h2o_timeout_unlink(&connection->proxy_deadline.entry);
  h2o_timeout_dispose(loop, &worker->proxy_header_timeout);
  worker->memory_return.stop();
  h2o_context_dispose(&worker->ctx);
  // Sockets closed by the disposal are freed in the loop's next round.
  h2o_evloop_run(loop, 0);
  if (worker->connections.empty()) h2o_evloop_destroy(loop);
  current_worker = nullptr;
}

HttpServer::HttpServer(const HttpSettings &settings) : impl_(std::make_unique<Impl>(settings)) {
  h2o_config_init(&impl_->config);
  impl_->config.server_name = h2o_iovec_init(H2O_STRLIT("quintara-server"));
  impl_->config.http1.req_timeout = static_cast<uint64_t>(settings.request_timeout_s) * 1000;
  impl_->config.http1.upgrade_to_http2 = 0;
  impl_->config.max_request_entity_size = settings.max_body_bytes;
  h2o_hostconf_t *host = h2o_config_register_host(&impl_->config, h2o_iovec_init(H2O_STRLIT("default")), 65535);
  h2o_pathconf_t *root = h2o_config_register_path(host, "/", 0);
  auto *handler = reinterpret_cast<Impl::RouteHandler *>(h2o_create_handler(root, sizeof(Impl::RouteHandler)));
  handler->super.on_req = on_request;
  handler->server = impl_.get();
}

HttpServer::~HttpServer() {
  stop();
  h2o_config_dispose(&impl_->config);
  for (const Impl::Bound &listener : impl_->listeners) close(listener.fd);
}

void HttpServer::route(std::string path, std::vector<std::string> methods, HttpHandler handler) {
  impl_->routes.push_back({std::move(path), std::move(methods), std::move(handler)});
}

void HttpServer::fallback(HttpHandler handler) { impl_->fallback = std::move(handler); }

int HttpServer::bind(const std::string &host, int port, ListenerKind kind) {
  if (kind == ListenerKind::Tls && impl_->settings.tls == nullptr) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo *found = nullptr;
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  bool bound = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
               ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0;
  freeaddrinfo(found);
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (!bound || getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  impl_->listeners.push_back({fd, kind});
  return ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(local).sin6_port
                                           : reinterpret_cast<sockaddr_in &>(local).sin_port);
}

void HttpServer::start() {
  if (impl_->listeners.empty()) throw std::runtime_error("start before bind");
  // Every loop exists before any runs: a loop sends to the others.
  for (int i = 0; i < std::max(1, impl_->settings.threads); ++i) {
    auto worker = std::make_unique<Worker>();
    worker->server = impl_.get();
    worker->index = i;
    // Each loop owns its descriptor of each listening socket.
    for (const Impl::Bound &bound : impl_->listeners)
      worker->listeners.push_back({worker.get(), dup(bound.fd), bound.kind, nullptr});
    impl_->workers.push_back(std::move(worker));
  }
  // Each loop is made on its thread, and none runs before all can take
  // messages: a loop that accepts may send to any other. start() returns
  // once they run, so stop() reaches them.
  std::vector<std::promise<void>> prepared(impl_->workers.size());
  std::promise<void> go;
  std::shared_future<void> all_prepared = go.get_future().share();
  for (size_t i = 0; i < impl_->workers.size(); ++i) {
    Worker *raw = impl_->workers[i].get();
    std::promise<void> *ready = &prepared[i];
    raw->thread = std::thread([this, raw, ready, all_prepared] {
      impl_->prepare(raw);
      ready->set_value();
      all_prepared.wait();
      impl_->run(raw);
    });
  }
  for (auto &ready : prepared) ready.get_future().wait();
  go.set_value();
}

HttpServer::ConnectionCounts HttpServer::connection_counts() const {
  ConnectionCounts counts;
  counts.open = impl_->limiter.open();
  counts.refused_per_address = impl_->refused_per_address.load(std::memory_order_relaxed);
  counts.refused_total = impl_->refused_total.load(std::memory_order_relaxed);
  counts.given_up = impl_->given_up.load(std::memory_order_relaxed);
  counts.accept_pauses = impl_->accept_pauses.load(std::memory_order_relaxed);
  return counts;
}

void HttpServer::stop() {
  impl_->limiter.stop_evicting();
  for (auto &worker : impl_->workers) {
    auto *message = new LoopMessage{{}, LoopMessage::Kind::Stop};
    h2o_multithread_send_message(&worker->inbox.receiver, &message->super);
  }
  for (auto &worker : impl_->workers) worker->thread.join();
  impl_->workers.clear();
}

}  // namespace quintara
