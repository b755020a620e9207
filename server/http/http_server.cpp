// HTTP server on h2o's own event loop: one loop per thread, each accepting
// from the shared listening socket, with our admission limits at accept.
#include "http/http_server.h"

#include "protocol/request_target.h"

#define H2O_USE_LIBUV 0
#include <arpa/inet.h>
#include <h2o.h>
#include <h2o/multithread.h>
#include <h2o/socket/evloop.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>
#include <unordered_set>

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
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string numeric_address(const sockaddr_storage &address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(address).sin_addr, text, sizeof text);
  else if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr, text, sizeof text);
  return text;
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
void send_now(h2o_req_t *req, HttpReply reply) {
  bool head = h2o_memis(req->input.method.base, req->input.method.len, H2O_STRLIT("HEAD"));
  req->res.status = reply.status;
  req->res.reason = reason_phrase(reply.status);
  h2o_iovec_t type = h2o_strdup(&req->pool, reply.content_type.data(), reply.content_type.size());
  h2o_add_header(&req->pool, &req->res.headers, H2O_TOKEN_CONTENT_TYPE, "Content-Type", type.base, type.len);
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
  // A HEAD reply announces the length of the body it leaves out.
  if (!reply.stream || head) req->res.content_length = body_size;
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

}  // namespace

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

// A message to a loop: a reply from another thread, or the order to stop.
struct LoopMessage {
  h2o_multithread_message_t super;
  h2o_req_t *req;    // none: stop
  HttpReply *reply;  // owned
};

// The receiver of a loop's messages, and the loop it belongs to.
struct Inbox {
  h2o_multithread_receiver_t receiver;
  Worker *worker;
};

struct Connection {
  Worker *worker;
  std::string address;
  int fd;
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
  int listen_fd = -1;
  h2o_context_t ctx;
  h2o_accept_ctx_t accept_ctx{};
  h2o_socket_t *listener = nullptr;
  Inbox inbox{};
  std::unordered_set<Connection *> connections;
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
  void accept_connections(Worker *worker);
  void begin_stop(Worker *worker);

  HttpSettings settings;
  ConnectionLimiter limiter;
  std::vector<Route> routes;
  HttpHandler fallback = [](const HttpRequest &, HttpResponder responder) {
    responder.send(HttpReply::text(404, "not found\n"));
  };
  h2o_globalconf_t config;
  int listen_fd = -1;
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
    send_now(pending->req, std::move(reply));
    return;
  }
  auto *message = new LoopMessage{{}, pending->req, new HttpReply(std::move(reply))};
  h2o_multithread_send_message(&pending->worker->inbox.receiver, &message->super);
}

namespace {

void on_connection_closed(void *data) {
  auto *connection = static_cast<Connection *>(data);
  connection->worker->server->limiter.release(connection->address);
  connection->worker->connections.erase(connection);
  delete connection;
}

void on_listener_readable(h2o_socket_t *listener, const char *error) {
  auto *worker = static_cast<Worker *>(listener->data);
  if (error == nullptr) worker->server->accept_connections(worker);
}

void on_loop_messages(h2o_multithread_receiver_t *receiver, h2o_linklist_t *messages) {
  Worker *worker = reinterpret_cast<Inbox *>(receiver)->worker;
  while (!h2o_linklist_is_empty(messages)) {
    auto *message = H2O_STRUCT_FROM_MEMBER(LoopMessage, super.link, messages->next);
    h2o_linklist_unlink(&message->super.link);
    if (message->req != nullptr)
      send_now(message->req, std::move(*message->reply));
    else
      worker->server->begin_stop(worker);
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

void HttpServer::Impl::accept_connections(Worker *worker) {
  for (int i = 0; i < kAcceptsPerWakeup && !worker->stopping; ++i) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int fd = accept4(worker->listen_fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none waiting (or out of descriptors: the next wake-up tries again)
    std::string address = numeric_address(peer);
    if (!limiter.admit(address)) {
      close(fd);
      continue;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    h2o_socket_t *sock = h2o_evloop_socket_create(worker->ctx.loop, fd, H2O_SOCKET_FLAG_IS_ACCEPTED_CONNECTION);
    auto *connection = new Connection{worker, std::move(address), fd};
    worker->connections.insert(connection);
    sock->on_close.cb = on_connection_closed;
    sock->on_close.data = connection;
    h2o_accept(&worker->accept_ctx, sock);
  }
}

void HttpServer::Impl::dispatch(Worker *worker, h2o_req_t *req) {
  HttpResponder responder(std::make_unique<HttpResponder::Pending>(HttpResponder::Pending{worker, req}));
  // Nothing may unwind into h2o: a handler that throws gets its request
  // answered 500 (by the responder it was given, or by ours when it got none).
  try {
    HttpRequest request;
    request.method = std::string_view(req->input.method.base, req->input.method.len);
    request.target = std::string_view(req->input.path.base, req->input.path.len);
    // The address was read at accept; asking the kernel again would cost a
    // call per request.
    h2o_socket_t *sock = req->conn->callbacks->get_socket(req->conn);
    if (sock != nullptr && sock->on_close.data != nullptr)
      request.peer = static_cast<const Connection *>(sock->on_close.data)->address;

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
  if (worker->listener != nullptr) {
    h2o_socket_read_stop(worker->listener);
    h2o_socket_close(worker->listener);
    worker->listener = nullptr;
  }
  // The peers see the end; h2o closes each connection when it reads it.
  for (Connection *connection : worker->connections) shutdown(connection->fd, SHUT_RDWR);
}

// Sets up a loop on the thread that runs it: h2o keeps a buffer allocator
// per thread, and a socket uses the one of the thread that made it.
void HttpServer::Impl::prepare(Worker *worker) {
  h2o_context_init(&worker->ctx, h2o_evloop_create(), &config);
  worker->accept_ctx.ctx = &worker->ctx;
  worker->accept_ctx.hosts = config.hosts;
  worker->inbox.worker = worker;
  h2o_multithread_register_receiver(worker->ctx.queue, &worker->inbox.receiver, on_loop_messages);
  worker->listener = h2o_evloop_socket_create(worker->ctx.loop, worker->listen_fd, H2O_SOCKET_FLAG_DONT_READ);
  worker->listener->data = worker;
  h2o_socket_read_start(worker->listener, on_listener_readable);
}

void HttpServer::Impl::run(Worker *worker) {
  current_worker = worker;
  while (!worker->stopping) h2o_evloop_run(worker->ctx.loop, INT32_MAX);
  auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  while (!worker->connections.empty() && std::chrono::steady_clock::now() < deadline)
    h2o_evloop_run(worker->ctx.loop, 10);

  h2o_multithread_unregister_receiver(worker->ctx.queue, &worker->inbox.receiver);
  h2o_loop_t *loop = worker->ctx.loop;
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
  if (impl_->listen_fd >= 0) close(impl_->listen_fd);
}

void HttpServer::route(std::string path, std::vector<std::string> methods, HttpHandler handler) {
  impl_->routes.push_back({std::move(path), std::move(methods), std::move(handler)});
}

void HttpServer::fallback(HttpHandler handler) { impl_->fallback = std::move(handler); }

int HttpServer::bind(const std::string &host, int port) {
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
  impl_->listen_fd = fd;
  return ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(local).sin6_port
                                           : reinterpret_cast<sockaddr_in &>(local).sin_port);
}

void HttpServer::start() {
  if (impl_->listen_fd < 0) throw std::runtime_error("start before bind");
  for (int i = 0; i < std::max(1, impl_->settings.threads); ++i) {
    auto worker = std::make_unique<Worker>();
    worker->server = impl_.get();
    // Each loop owns its descriptor of the one listening socket.
    worker->listen_fd = dup(impl_->listen_fd);
    Worker *raw = worker.get();
    impl_->workers.push_back(std::move(worker));
    // start() returns once the loop can take messages, so stop() reaches it.
    std::promise<void> prepared;
    std::future<void> ready = prepared.get_future();
    raw->thread = std::thread([this, raw, &prepared] {
      impl_->prepare(raw);
      prepared.set_value();
      impl_->run(raw);
    });
    ready.wait();
  }
}

void HttpServer::stop() {
  for (auto &worker : impl_->workers) {
    auto *message = new LoopMessage{{}, nullptr, nullptr};  // no request: stop
    h2o_multithread_send_message(&worker->inbox.receiver, &message->super);
  }
  for (auto &worker : impl_->workers) worker->thread.join();
  impl_->workers.clear();
}

}  // namespace quintara
