// An httplib stream over an accepted socket that reads with a time-out and
// collects everything written, to send it in one piece by flush().
#pragma once

#include <httplib.h>

#include <string>

namespace quintara {

class SingleSendStream : public httplib::Stream {
 public:
  SingleSendStream(socket_t sock, int timeout_ms);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char *ptr, size_t size) override;
  ssize_t write(const char *ptr, size_t size) override;
  void get_remote_ip_and_port(std::string &ip, int &port) const override;
  void get_local_ip_and_port(std::string &ip, int &port) const override;
  socket_t socket() const override;

  // Sends what was written; false when the peer went away.
  bool flush();

 private:
  socket_t sock_;
  int timeout_ms_;
  char buffer_[4096];
  size_t buffered_ = 0;
  size_t consumed_ = 0;
  std::string out_;
};

}  // namespace quintara
