// TlsSession: one TLS connection to a loopback port held open by
// `openssl s_client`, for tests of a server's own TLS: the certificate the
// server showed, and requests sent one after another on the same connection.
#pragma once

#include <string>

#include "support/child_process.h"

namespace kit {

class TlsSession {
public:
    // Connects and waits for the handshake; throws std::runtime_error when
    // it does not complete within 10 s.
    explicit TlsSession(int port);

    // The subject of the certificate the server showed: "CN = NAME".
    std::string subject() const;
    // Sends the bytes, then waits until the connection has brought `count`
    // responses in all since it opened; false when they do not come within
    // timeoutMs or the connection ends first.
    bool exchange(const std::string &request, int count, int timeoutMs);
    // Whether the connection is still open (s_client ends with it).
    bool open();

private:
    int responses();
    ChildProcess client;
};

}  // namespace kit
