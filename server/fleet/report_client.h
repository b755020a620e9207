// A plain HTTP/1.1 GET over a fresh TCP connection, written the way the boxes
// write their report requests: request line, Host and User-Agent headers,
// nothing else. Used by the fleet simulator, the benchmark and the tests.
#pragma once

#include "model/defaults.h"

#include <string>

namespace quintara {

struct HttpEndpoint {
  std::string host = kDefaultListenHost;  // a numeric IPv4 or IPv6 address
  int port = kDefaultListenPort;
};

struct HttpExchange {
  bool connected = false;
  int status = 0;     // 0 when no status line came back
  std::string reply;  // what was received, headers included
};

enum class ReadMode {
  SingleReceive,  // one receive of at most 1024 bytes, as a box reads its reply
  WholeReply,     // the header and the body its length or chunked coding announces, or up to the close
};

HttpExchange http_get(const HttpEndpoint &server, const std::string &target, ReadMode mode);

// Sends the request text as it is, for requests no box would make.
HttpExchange http_exchange(const HttpEndpoint &server, const std::string &request, ReadMode mode);

// The body of a reply whose body is one chunk: the chunk's text.
std::string first_chunk_text(const std::string &reply);

// The body after the header block, unchanged (chunked coding and all).
std::string reply_body(const std::string &reply);

// The target a box requests for one report query.
std::string report_target(const std::string &query);

}  // namespace quintara
