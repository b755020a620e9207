// A TLS connection through openssl s_client, read from its standard output.
#include "support/tls_session.h"

#include <stdexcept>

#include "support/wait_until.h"

namespace kit {

TlsSession::TlsSession(int port)
{
    ChildOptions options;
    // -ign_eof keeps s_client connected after its standard input ends, and -servername sends
    // localhost as the SNI name.
    options.argv = {"openssl",     "s_client",  "-connect", "127.0.0.1:" + std::to_string(port),
                    "-servername", "localhost", "-ign_eof"};
    options.pipeStdin = true;
    // The handshake summary and any errors arrive in one stream, so the exception below can quote
    // them.
    options.stderrToStdout = true;
    client.start(options);
    if (!client.waitForStdout("SSL handshake has read", 10000))
        throw std::runtime_error("no TLS handshake: " + client.out());
}

std::string TlsSession::subject() const
{
    const std::string &out = client.out();
    size_t at = out.find("\nsubject=");
    if (at == std::string::npos)
        return "";
    // Skips the nine characters of "\nsubject="; with no line end after the value, npos minus at
    // makes substr take the rest.
    at += 9;
    return out.substr(at, out.find('\n', at) - at);
}

int TlsSession::responses()
{
    int count = 0;
    const std::string &out = client.out();
    // Only status lines at the start of a line count, so "HTTP/1." in the middle of a body line is
    // not counted.
    for (size_t at = out.find("HTTP/1."); at != std::string::npos; at = out.find("HTTP/1.", at + 1))
        if (at == 0 || out[at - 1] == '\n')
            ++count;
    return count;
}

bool TlsSession::exchange(const std::string &request, int count, int timeoutMs)
{
    client.writeStdin(request);
    return waitUntil(
               [&] {
                   client.collect(20);
                   // A client that has exited ends the wait early; the recount after the wait then
                   // gives false when too few responses came.
                   return responses() >= count || !client.running();
               },
               timeoutMs) &&
           responses() >= count;
}

bool TlsSession::open()
{
    client.collect(50);
    return client.running();
}

}  // namespace kit
