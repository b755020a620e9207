// Building raw HTTP responses.
#include "support/http_response.h"

#include <cstdio>

namespace kit {

namespace {

std::string head(const std::string &statusLine, const HttpHeaders &headers)
{
    // Each pair becomes a "Name: value" line in the given order; the blank line that ends the head
    // is left to the callers.
    std::string text = statusLine + "\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text;
}

}  // namespace

std::string httpResponse(const std::string &statusLine, const std::string &body, const HttpHeaders &headers)
{
    // Content-Length follows the given headers, taken from the body's size in bytes.
    return head(statusLine, headers) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string xmlHttpResponse(const std::string &statusLine, const std::string &body)
{
    return httpResponse(statusLine, body, {{"Connection", "close"}, {"Content-Type", "text/xml"}});
}

std::string chunkedHttpResponse(const std::string &statusLine, const std::vector<std::string> &pieces,
                                const HttpHeaders &headers)
{
    std::string text = head(statusLine, headers) + "Transfer-Encoding: chunked\r\n\r\n";
    for (const std::string &piece : pieces) {
        // A chunk of size zero would read as the last chunk and end the body early, so empty
        // pieces are skipped.
        if (piece.empty())
            continue;
        char size[24];
        // The chunk size goes out in hex: a 26-byte piece gets "1a\r\n".
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        text += size + piece + "\r\n";
    }
    return text + "0\r\n\r\n";
}

HttpReply endlessHttpReply(const std::string &statusLine, const std::string &start, const std::string &repeat,
                           const HttpHeaders &headers)
{
    // With no length and no chunking the body ends only at the close, hence "Connection: close".
    HttpReply reply(head(statusLine, headers) + "Connection: close\r\n\r\n" + start);
    reply.repeat = repeat;
    return reply;
}

std::vector<std::string> piecesOf(const std::string &body, size_t size)
{
    std::vector<std::string> pieces;
    // A size of 0 becomes one more than the body's length, so the loop yields a single piece; an
    // empty body yields none. For 10 bytes and size 4 the pieces are 4, 4 and 2 bytes.
    if (size == 0)
        size = body.size() + 1;
    for (size_t at = 0; at < body.size(); at += size)
        pieces.push_back(body.substr(at, size));
    return pieces;
}

}  // namespace kit
