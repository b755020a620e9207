// Raw HTTP responses for the loopback HTTP server to send: a status line,
// header fields and a body framed by Content-Length or chunked.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kit {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// "STATUS LINE\r\n", the headers, "Content-Length", an empty line, the body.
std::string httpResponse(const std::string &statusLine, const std::string &body, const HttpHeaders &headers = {});

// The same with "Transfer-Encoding: chunked": one chunk per piece (empty
// pieces are left out), then the last chunk.
std::string chunkedHttpResponse(const std::string &statusLine, const std::vector<std::string> &pieces,
                                const HttpHeaders &headers = {});

// The body cut into pieces of the given size (0: one piece), for
// chunkedHttpResponse.
std::vector<std::string> piecesOf(const std::string &body, size_t size);

}  // namespace kit
