// The read guard of a connection and how it stays in front of h2o's callbacks.
#include "http/request_head_guard.h"

#include "http/request_head.h"

#include <sys/socket.h>

#include <string>

namespace quintara {
namespace {

// Handed to h2o's read callback in place of a read error: h2o closes the
// connection as it does for any.
const char kHeadRefused[] = "request head refused";
const char kClosedWhileWaiting[] = "closed while waiting for a request";

}  // namespace

RequestHeadGuard::RequestHeadGuard(h2o_socket_t *sock, int fd, size_t max_head_bytes)
    : sock_(sock), fd_(fd), max_head_bytes_(max_head_bytes) {}

RequestHeadGuard *RequestHeadGuard::of(h2o_socket_t *sock) {
  return static_cast<RequestHeadGuard *>(sock->on_close.data);
}

void RequestHeadGuard::rearm() {
  if (sock_->_cb.read != nullptr && sock_->_cb.read != on_read) {
    library_read_ = sock_->_cb.read;
    sock_->_cb.read = on_read;
  }
  if (sock_->_cb.write != nullptr && sock_->_cb.write != on_written) {
    library_write_ = sock_->_cb.write;
    sock_->_cb.write = on_written;
  }
  bool reading = sock_->_cb.read != nullptr;
  bool began = reading && !reading_;
  reading_ = reading;
  if (!began) return;
  request_awaited();
  // Back to reading after a reply, h2o may hold the start of the next head
  // already (sent with the one before): no read brings it here again.
  HeadVerdict verdict = check_head_size({sock_->input->bytes, sock_->input->size}, max_head_bytes_);
  if (verdict.status != 0) {
    refuse_head(verdict.reason);
    library_read_(sock_, kHeadRefused);  // this guard is gone afterwards
  }
}

bool RequestHeadGuard::awaits_request() const { return sock_->_cb.read == on_read && library_read_ != nullptr; }

bool RequestHeadGuard::close_while_waiting() {
  if (!awaits_request()) return false;
  library_read_(sock_, kClosedWhileWaiting);  // this guard is gone afterwards
  return true;
}

void RequestHeadGuard::detach() { sock_->on_close.data = nullptr; }

void RequestHeadGuard::on_read(h2o_socket_t *sock, const char *error) {
  RequestHeadGuard *guard = of(sock);
  if (guard == nullptr) return;  // closing: h2o disposes it without reading
  if (sock->input->bytes != nullptr && sock->input->capacity > guard->largest_input_)
    guard->largest_input_ = sock->input->capacity;
  if (error == nullptr) {
    HeadVerdict verdict = check_head_size({sock->input->bytes, sock->input->size}, guard->max_head_bytes_);
    if (verdict.status != 0) {
      guard->refuse_head(verdict.reason);
      error = kHeadRefused;
    }
  }
  guard->library_read_(sock, error);
  if (RequestHeadGuard *still_open = of(sock)) still_open->rearm();
}

void RequestHeadGuard::on_written(h2o_socket_t *sock, const char *error) {
  RequestHeadGuard *guard = of(sock);
  if (guard == nullptr) return;
  h2o_socket_cb library = guard->library_write_;
  guard->library_write_ = nullptr;
  library(sock, error);
  if (RequestHeadGuard *still_open = of(sock)) still_open->rearm();
}

// The refusal goes out in one send of its own: h2o has no request to answer
// yet. h2o writes nothing while it reads a head, so the socket's buffer has
// room for these few bytes.
void RequestHeadGuard::refuse_head(std::string_view reason) {
  std::string body = std::string(reason) + "\n";
  std::string reply = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  (void)!send(fd_, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace quintara
