// curl run as a user runs it against a server, for what a real client makes
// of its replies: content coding, conditional requests, HEAD.
#pragma once

#include <string>
#include <vector>

namespace kit {

struct CurlFetch {
    int status = 0;     // the last reply's status; 0 when curl failed
    std::string head;   // the last reply's status line and header fields, as sent
    std::string body;   // as curl wrote it: decoded with --compressed, else as sent
    std::string error;  // curl's own complaint, when it had one

    // A header field's value, its name in any case; "" when there is none.
    std::string header(const std::string &name) const;
};

// Fetches url with curl, `options` before it (such as "--compressed" or
// "-H", "If-None-Match: ..."), bypassing any proxy of the environment.
CurlFetch curlFetch(const std::string &url, const std::vector<std::string> &options = {});

}  // namespace kit
