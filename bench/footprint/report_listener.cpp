// The benchmark's statistics server stand-in: accept, read the request head,
// answer, close; one connection at a time, as the reporters make them.
#include "report_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace footprint {

namespace {

// A chunked body made of the terminating zero-length chunk alone: an empty body that ends without
// a Content-Length.
const char kReply[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n";

}  // namespace

ReportListener::ReportListener() {
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port stays 0 from the zero initialisation, so bind picks a free port and getsockname reads
  // it back into address.
  socklen_t length = sizeof address;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(socket_, 16) != 0 || getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    throw std::runtime_error(std::string("report listener: ") + strerror(errno));
  port_ = ntohs(address.sin_port);
  // Started last, so a throw above leaves no thread to join.
  thread_ = std::thread([this] { serve(); });
}

ReportListener::~ReportListener() {
  // serve checks the flag at least every 50 ms, so the join waits at most about that plus one
  // connection; the socket is closed only after serve has stopped using it.
  stopping_ = true;
  thread_.join();
  close(socket_);
}

bool ReportListener::wait_for(long count, double seconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (reports_.load() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void ReportListener::serve() {
  while (!stopping_) {
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
      pollfd readable{connection, POLLIN, 0};
      if (poll(&readable, 1, 5000) <= 0) break;
      ssize_t n = read(connection, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, n);
    }
    // Only requests whose head starts with "GET " are answered and counted; any other connection
    // is closed without a reply.
    if (head.compare(0, 4, "GET ") == 0) {
      (void)!write(connection, kReply, sizeof kReply - 1);
      ++reports_;
    }
    close(connection);
  }
}

}  // namespace footprint
