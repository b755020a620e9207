// Admission of connections: at most so many in all and so many from one
// client address, so that one host cannot take every connection slot.
#pragma once

#include "model/defaults.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace quintara {

struct ConnectionLimits {
  int max_connections = kDefaultMaxConnections;
  int max_connections_per_address = kDefaultMaxConnectionsPerAddress;
};

class ConnectionLimiter {
 public:
  explicit ConnectionLimiter(ConnectionLimits limits) : limits_(limits) {}

  // Counts the connection and says yes, or says no and counts nothing.
  bool admit(const std::string &address);
  // Ends a connection that admit() counted.
  void release(const std::string &address);

 private:
  ConnectionLimits limits_;
  std::mutex mutex_;
  int open_ = 0;
  std::unordered_map<std::string, int> per_address_;
};

}  // namespace quintara
