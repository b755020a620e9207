// cpp-httplib server with one request per connection and one send per reply.
#include "http_server.h"

#include "single_send_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace quintara {
namespace {

constexpr int kSocketTimeoutMs = 5000;  // a client that stalls longer loses its connection

}  // namespace

StatsHttpServer::StatsHttpServer(const StatsService &service, int threads, bool log_refusals) {
  new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  // Nothing we serve takes a body; a body is refused before it is read.
  set_payload_max_length(kMaxTargetLength);
  // Every request is answered here, before the library's routing: from the
  // raw target, since form decoding of the parameters would turn the '+' of
  // Base64 text and of user names into blanks, and without matching a
  // pattern against the path.
  set_pre_routing_handler([&service, log_refusals](const httplib::Request &request, httplib::Response &response) {
    if (request.method != "GET" && request.method != "HEAD") {
      response.status = 405;
      response.set_header("Allow", "GET, HEAD");
      response.set_content("only GET\n", "text/plain");
      return HandlerResponse::Handled;
    }
    Reply reply = service.handle(request.target);
    if (log_refusals && !reply.log.empty())
      std::fprintf(stderr, "%s: %d %s\n", request.remote_addr.c_str(), reply.status, reply.log.c_str());
    response.status = reply.status;
    if (reply.chunked) {
      std::string body = std::move(reply.body);
      response.set_chunked_content_provider(reply.content_type, [body](size_t, httplib::DataSink &sink) {
        sink.write(body.data(), body.size());
        sink.done();
        return true;
      });
    } else {
      response.set_content(reply.body, reply.content_type.c_str());
    }
    return HandlerResponse::Handled;
  });
}

int StatsHttpServer::bind(const std::string &host, int port) {
  int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  // The library listens with a backlog of 5; a fleet reporting at once needs
  // a longer queue, and listen() on a listening socket just resizes it.
  if (bound > 0) ::listen(svr_sock_, SOMAXCONN);
  return bound;
}

bool StatsHttpServer::process_and_close_socket(socket_t sock) {
  SingleSendStream stream(sock, kSocketTimeoutMs);
  bool connection_closed = false;
  bool handled = process_request(stream, true, connection_closed, nullptr);
  bool sent = stream.flush();
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return handled && sent;
}

}  // namespace quintara
