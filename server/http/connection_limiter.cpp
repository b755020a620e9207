// Connection counting by client address, and room made by the longest waiting.
#include "http/connection_limiter.h"

#include <chrono>

namespace quintara {

ConnectionLimiter::ConnectionLimiter(ConnectionLimits limits, Clock clock)
    : limits_(limits), clock_(std::move(clock)) {}

int64_t ConnectionLimiter::steady_milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ConnectionLimiter::Loop &ConnectionLimiter::loop(int owner) {
  if (static_cast<size_t>(owner) >= loops_.size()) loops_.resize(static_cast<size_t>(owner) + 1);
  return loops_[static_cast<size_t>(owner)];
}

ConnectionLimiter::Id ConnectionLimiter::eviction_candidate(int owner) {
  // One of its own loop is closed at once; one of another loop holds its
  // descriptor until a message reaches that loop. But the oldest of its own
  // loop may be one it has just accepted, not yet read: then the oldest of
  // all goes, which every newer connection of every loop comes after.
  // When too many of other loops are being closed already, its own oldest
  // goes even within the grace: a newcomer must not be refused while
  // connections wait, and reconnecting clients can keep every one young.
  const Loop &own = loop(owner);
  if (!own.waiting.empty() && entries_.at(own.waiting.front()).waiting_since <= clock_() - kEvictionGraceMs)
    return own.waiting.front();
  if (closing_ >= kMaxConnectionsClosing) return own.waiting.empty() ? 0 : own.waiting.front();
  Id oldest = 0;
  for (const Loop &other : loops_)
    if (!other.waiting.empty() &&
        (oldest == 0 || entries_.at(other.waiting.front()).waiting_since < entries_.at(oldest).waiting_since))
      oldest = other.waiting.front();
  return oldest;
}

ConnectionLimiter::Admission ConnectionLimiter::admit(const std::string &address, int owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  Admission admission;
  if (address_full(address)) {
    admission.refusal = Refusal::PerAddress;
    return admission;
  }
  if (open_ >= limits_.max_connections) {
    Id victim = evicting_ ? eviction_candidate(owner) : 0;
    if (victim == 0) {
      admission.refusal = Refusal::Total;
      return admission;
    }
    Entry &entry = entries_.at(victim);
    loop(entry.owner).waiting.erase(entry.place);
    entry.evicted = true;
    uncount(entry.address);
    --open_;
    ++closing_;
    admission.evicts = true;
    admission.evicted = victim;
    admission.evicted_owner = entry.owner;
  }
  admission.admitted = true;
  admission.id = next_id_++;
  Entry &entry = entries_[admission.id];
  entry.address = address;
  entry.owner = owner;
  entry.waiting_since = clock_();
  std::list<Id> &waiting = loop(owner).waiting;
  entry.place = waiting.insert(waiting.end(), admission.id);
  if (!address.empty()) ++per_address_[address];
  ++open_;
  return admission;
}

bool ConnectionLimiter::address_full(const std::string &address) const {
  if (address.empty()) return false;
  auto counted = per_address_.find(address);
  return counted != per_address_.end() && counted->second >= limits_.max_connections_per_address;
}

void ConnectionLimiter::uncount(const std::string &address) {
  if (address.empty()) return;
  if (--per_address_[address] == 0) per_address_.erase(address);
}

bool ConnectionLimiter::readdress(Id id, const std::string &address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.evicted) return true;  // closing anyway
  Entry &entry = found->second;
  if (entry.address == address) return true;
  if (address_full(address)) return false;
  uncount(entry.address);
  entry.address = address;
  if (!address.empty()) ++per_address_[address];
  return true;
}

void ConnectionLimiter::request_arrived(Id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.evicted || !found->second.waiting) return;
  Loop &owner = loop(found->second.owner);
  owner.busy.splice(owner.busy.end(), owner.waiting, found->second.place);
  found->second.waiting = false;
}

void ConnectionLimiter::request_awaited(Id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.evicted || found->second.waiting) return;
  Loop &owner = loop(found->second.owner);
  owner.waiting.splice(owner.waiting.end(), owner.busy, found->second.place);
  found->second.waiting = true;
  found->second.waiting_since = clock_();
}

void ConnectionLimiter::release(Id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  Entry &entry = found->second;
  if (entry.evicted) {
    --closing_;
  } else {
    Loop &owner = loop(entry.owner);
    (entry.waiting ? owner.waiting : owner.busy).erase(entry.place);
    uncount(entry.address);
    --open_;
  }
  entries_.erase(found);
}

void ConnectionLimiter::stop_evicting() {
  std::lock_guard<std::mutex> lock(mutex_);
  evicting_ = false;
}

int ConnectionLimiter::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

int ConnectionLimiter::closing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closing_;
}

}  // namespace quintara
