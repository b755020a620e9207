// Admission of connections: at most so many in all and so many from one
// client address, so that one host cannot take every connection slot; and
// when every slot is taken, room for a newcomer made by closing a connection
// that has waited long for a request, so that idle connections cannot keep
// everyone else out.
#pragma once

#include "model/defaults.h"

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quintara {

struct ConnectionLimits {
  int max_connections = kDefaultMaxConnections;
  int max_connections_per_address = kDefaultMaxConnectionsPerAddress;
};

// Connections given up for newcomers and not yet closed by their event loop,
// at most: each still holds its descriptor until then.
constexpr int kMaxConnectionsClosing = 64;
// A newcomer's own loop gives up its oldest waiting connection only when
// that one has waited this long: else it may be one the loop has just
// accepted and not yet read, while older ones wait on other loops.
constexpr int64_t kEvictionGraceMs = 100;

class ConnectionLimiter {
 public:
  using Id = uint64_t;

  // Which limit refused a connection.
  enum class Refusal { None, PerAddress, Total };

  struct Admission {
    bool admitted = false;
    Refusal refusal = Refusal::None;  // when not admitted
    Id id = 0;                        // the new connection's, when admitted
    // When the new one took the slot of a connection that waited for a
    // request: that one, which the event loop `evicted_owner` must close.
    bool evicts = false;
    Id evicted = 0;
    int evicted_owner = -1;
  };

  using Clock = std::function<int64_t()>;  // milliseconds, never going back

  explicit ConnectionLimiter(ConnectionLimits limits, Clock clock = steady_milliseconds);
  static int64_t steady_milliseconds();

  // A new connection from the client counted as `address` (see
  // client_address), served by the event loop numbered `owner`. Refused when
  // its address has its share; admitted while there is room. An empty
  // address is counted in all only: a peer that speaks for others (a trusted
  // proxy), whose clients are named later by readdress(). When every slot
  // is taken, it is admitted in place of the connection that has waited
  // longest for a request: of its own loop when that one has waited
  // kEvictionGraceMs (that loop closes it at once), else of all loops (while
  // not too many are being closed already, else its own loop's however
  // fresh); refused when none waits. An
  // admitted connection waits for a request from now on.
  Admission admit(const std::string &address, int owner);
  // Counts the connection under `address` from now on (the client a proxy
  // named); false, and nothing changed, when that address has its share.
  bool readdress(Id id, const std::string &address);
  // The connection has sent a whole request: it is busy until its reply.
  void request_arrived(Id id);
  // The connection waits for a request again (its reply went out).
  void request_awaited(Id id);
  // The connection has closed, admitted or evicted.
  void release(Id id);
  // From now on no connection is given up for a newcomer (when stopping).
  void stop_evicting();

  int open();     // counted against the limits: admitted, not evicted, not closed
  int closing();  // evicted, not yet closed

 private:
  struct Entry {
    std::string address;
    int owner = -1;
    bool evicted = false;
    bool waiting = true;
    int64_t waiting_since = 0;      // by clock_
    std::list<Id>::iterator place;  // in its loop's waiting or busy list (while not evicted)
  };
  // Of one event loop: the connections that wait for a request, the one that
  // has waited longest first, and those busy with one. A connection moves
  // between the two by splicing, which keeps its place and allocates nothing.
  struct Loop {
    std::list<Id> waiting;
    std::list<Id> busy;
  };

  Loop &loop(int owner);
  bool address_full(const std::string &address) const;
  void uncount(const std::string &address);
  // The connection to give up for a newcomer on the loop `owner`; 0 for none.
  Id eviction_candidate(int owner);

  ConnectionLimits limits_;
  Clock clock_;
  std::mutex mutex_;
  std::unordered_map<Id, Entry> entries_;
  std::vector<Loop> loops_;
  std::unordered_map<std::string, int> per_address_;
  int open_ = 0;
  int closing_ = 0;
  Id next_id_ = 1;
  bool evicting_ = true;
};

}  // namespace quintara
