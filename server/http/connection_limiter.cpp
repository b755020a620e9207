// Connection counting by client address.
#include "http/connection_limiter.h"

namespace quintara {

bool ConnectionLimiter::admit(const std::string &address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_ >= limits_.max_connections) return false;
  int &count = per_address_[address];
  if (count >= limits_.max_connections_per_address) {
    if (count == 0) per_address_.erase(address);
    return false;
  }
  ++count;
  ++open_;
  return true;
}

void ConnectionLimiter::release(const std::string &address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = per_address_.find(address);
  if (found == per_address_.end()) return;
  if (--found->second == 0) per_address_.erase(found);
  --open_;
}

}  // namespace quintara
