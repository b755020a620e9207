// Buffered socket stream for the statistics server.
#include "single_send_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quintara {
namespace {

// Fills `ip` and `port` with the numeric host and service only when getnameinfo succeeds;
// otherwise both keep whatever the caller passed in.
void describe_address(const sockaddr_storage &address, socklen_t length, std::string &ip, int &port) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

}  // namespace

SingleSendStream::SingleSendStream(socket_t sock, int timeout_ms) : sock_(sock), timeout_ms_(timeout_ms) {}

bool SingleSendStream::is_readable() const {
  // Bytes left over from an earlier recv count as readable without polling the socket.
  if (consumed_ < buffered_) return true;
  pollfd poller{sock_, POLLIN, 0};
  int ready;
  do {
    // A wait cut short by a signal is retried; a timeout (0) or a poll error makes the stream
    // unreadable.
    ready = poll(&poller, 1, timeout_ms_);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// Writes only append to `out_`, so they never wait on the socket.
bool SingleSendStream::is_writable() const { return true; }

ssize_t SingleSendStream::read(char *ptr, size_t size) {
  // The buffer is refilled only once every byte in it has been handed out, so a read may return
  // fewer bytes than asked for.
  if (consumed_ == buffered_) {
    if (!is_readable()) return -1;
    ssize_t got;
    do {
      got = recv(sock_, buffer_, sizeof buffer_, 0);
    } while (got < 0 && errno == EINTR);
    // A closed peer (0) or a failed recv goes back to the caller as it is, and the counters stay
    // unchanged.
    if (got <= 0) return got;
    buffered_ = static_cast<size_t>(got);
    consumed_ = 0;
  }
  size_t count = std::min(size, buffered_ - consumed_);
  std::memcpy(ptr, buffer_ + consumed_, count);
  consumed_ += count;
  return static_cast<ssize_t>(count);
}

ssize_t SingleSendStream::write(const char *ptr, size_t size) {
  // Nothing is sent here; the whole reply waits in `out_` until flush.
  out_.append(ptr, size);
  return static_cast<ssize_t>(size);
}

void SingleSendStream::get_remote_ip_and_port(std::string &ip, int &port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(sock_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    describe_address(address, length, ip, port);
}

void SingleSendStream::get_local_ip_and_port(std::string &ip, int &port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(sock_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    describe_address(address, length, ip, port);
}

socket_t SingleSendStream::socket() const { return sock_; }

bool SingleSendStream::flush() {
  size_t sent = 0;
  while (sent < out_.size()) {
    pollfd poller{sock_, POLLOUT, 0};
    int ready = poll(&poller, 1, timeout_ms_);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE. Send may take only part of
    // the rest, so the loop goes on from `sent`.
    ssize_t count = send(sock_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  out_.clear();
  return true;
}

}  // namespace quintara
