// The header a load balancer puts before the bytes of each connection it
// passes on (the PROXY protocol, version 1 in text and version 2 in binary):
// it names the client the balancer took the connection from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quintara {

// The longest header read: a version 1 line is at most 107 bytes; a version
// 2 header carries the addresses (36 bytes at most) and extensions after
// them, of which this much in all is taken.
constexpr size_t kMaxProxyHeaderBytes = 16 + 512;

struct ProxyHeader {
  enum class State {
    Incomplete,  // more bytes are needed
    Malformed,   // not a header: the connection is to be closed
    Complete,
  } state = State::Incomplete;
  size_t length = 0;    // Complete: the header's bytes, which the request follows
  std::string address;  // Complete: the client's numeric address; empty when the
                        // balancer speaks for itself (LOCAL, UNKNOWN or not IP)
};

// Reads the header at the start of `bytes`, either version.
ProxyHeader parse_proxy_header(std::string_view bytes);

}  // namespace quintara
