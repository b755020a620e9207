// The guard in front of h2o's reading of a connection: it sees every read
// before h2o does and refuses a request head that grows past its bound with
// 431, closing the connection, where h2o would buffer up to its own ceiling
// (H2O_MAX_REQLEN, about 408 KiB) for each connection. The same place knows
// when h2o waits for a request, so the connection limits learn it here.
#pragma once

#ifndef H2O_USE_LIBUV
#define H2O_USE_LIBUV 0  // h2o's own event loop
#endif
#include <h2o/socket.h>

#include <cstddef>
#include <string_view>

namespace quintara {

// One per connection; the socket's on_close.data points to it. h2o sets its
// read callback anew whenever it goes back to reading (after each reply,
// after "100 Continue"), so rearm() puts the guard back in front after every
// call into h2o for the socket: after the accept, after each of h2o's read
// and write callbacks (which the guard calls itself) and after a reply is
// handed to h2o.
class RequestHeadGuard {
 public:
  RequestHeadGuard(h2o_socket_t *sock, int fd, size_t max_head_bytes);
  virtual ~RequestHeadGuard() = default;
  RequestHeadGuard(const RequestHeadGuard &) = delete;
  RequestHeadGuard &operator=(const RequestHeadGuard &) = delete;

  // Puts the guard's callbacks in front of any h2o has set since the last
  // call. When h2o goes back to reading with a head it holds already that is
  // too large, refuses it and closes the connection, which ends this guard.
  void rearm();
  // Whether h2o waits for (the rest of) a request on this connection.
  bool awaits_request() const;
  // Ends the connection as a read error would, when h2o waits for a request;
  // false (and nothing done) when h2o is busy with one.
  bool close_while_waiting();
  // The socket is closing: from here on the callbacks leave it alone.
  void detach();

  int fd() const { return fd_; }
  // The largest capacity the connection's input buffer has had.
  size_t largest_input() const { return largest_input_; }

  // The guard of an open socket; none once it is closing.
  static RequestHeadGuard *of(h2o_socket_t *sock);

 protected:
  // h2o has begun to wait for a request: after the accept, or after a reply
  // on a connection that stays open.
  virtual void request_awaited() {}

 private:
  static void on_read(h2o_socket_t *sock, const char *error);
  static void on_written(h2o_socket_t *sock, const char *error);
  void refuse_head(std::string_view reason);

  h2o_socket_t *sock_;
  int fd_;
  size_t max_head_bytes_;
  h2o_socket_cb library_read_ = nullptr;  // h2o's own callbacks, which the guard's call
  h2o_socket_cb library_write_ = nullptr;
  bool reading_ = false;  // h2o read at the last rearm()
  size_t largest_input_ = 0;
};

}  // namespace quintara
