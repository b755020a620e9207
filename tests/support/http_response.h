// Raw HTTP responses for the loopback HTTP server to send: a status line,
// header fields and a body framed by Content-Length or chunked, or one that
// runs until the connection closes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/loopback_http_server.h"

namespace kit {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// "STATUS LINE\r\n", the headers, "Content-Length", an empty line, the body.
std::string httpResponse(const std::string &statusLine, const std::string &body, const HttpHeaders &headers = {});

// A document as the statistics server sends it: httpResponse() with
// "Connection: close" and "Content-Type: text/xml".
std::string xmlHttpResponse(const std::string &statusLine, const std::string &body = "");

// The same with "Transfer-Encoding: chunked": one chunk per piece (empty
// pieces are left out), then the last chunk.
std::string chunkedHttpResponse(const std::string &statusLine, const std::vector<std::string> &pieces,
                                const HttpHeaders &headers = {});

// A body that runs until the connection closes: the head with the headers and
// "Connection: close", no length, then start and repeat again and again (as
// often as the reply's repeatCount says, or without end).
HttpReply endlessHttpReply(const std::string &statusLine, const std::string &start, const std::string &repeat,
                           const HttpHeaders &headers = {});

// The body cut into pieces of the given size (0: one piece), for
// chunkedHttpResponse.
std::vector<std::string> piecesOf(const std::string &body, size_t size);

}  // namespace kit
