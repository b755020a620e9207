// Listening, unused and hanging loopback ports.
#include "support/loopback_ports.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kit {

namespace {

// A port of 0 leaves the choice to bind. Address and port are both stored in network byte order.
sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

}  // namespace

int bindLoopback(int backlog, int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    // Each call runs only if the ones before it succeeded. getsockname reads back the port the
    // kernel picked, and a negative backlog skips listen.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        (backlog >= 0 && listen(fd, backlog) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // errno is saved before close can change it.
        std::string why = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + why);
    }
    *port = ntohs(address.sin_port);
    return fd;
}

int unusedLoopbackPort()
{
    int port = 0;
    // The socket was bound but never listening, so nothing listens on the port that comes back.
    close(bindLoopback(-1, &port));  // bound, never listening, closed again
    return port;
}

HangingPort::HangingPort()
{
    // With a backlog of 0 the kernel queues one connection; SYNs beyond it
    // are dropped, so a further connect waits.
    listener = bindLoopback(0, &listenPort);
    // This connect completes without an accept and takes the one queue place, so later connects
    // hang.
    filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(listenPort);
    if (filler < 0 || connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot fill the listen queue");
}

HangingPort::~HangingPort()
{
    for (int fd : {filler, listener})
        if (fd >= 0)
            close(fd);
}

}  // namespace kit
