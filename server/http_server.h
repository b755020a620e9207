// The HTTP front of the statistics server on cpp-httplib. Every connection
// carries one request, and its whole reply leaves in one send: a box reads
// its reply with a single receive of at most 1024 bytes, so a reply split
// into a header write and a body write would lose the text it logs.
#pragma once

#include "stats_service.h"

#include <httplib.h>

#include <string>

namespace quintara {

class StatsHttpServer : public httplib::Server {
 public:
  StatsHttpServer(const StatsService &service, int threads, bool log_refusals);

  // Binds to host and port (0: any free port); returns the port, or -1.
  // Serve with listen_after_bind(), end with stop().
  int bind(const std::string &host, int port);

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace quintara
