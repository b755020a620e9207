// NginxProcess: nginx from Debian as a child process in front of a server
// under test (a reverse proxy, a TLS end, a PROXY protocol balancer) or
// beside it in a benchmark, with its configuration, logs and temporary files
// in a folder of its own.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace kit {

// Empty when nginx is installed (with its stream module when `stream`), else
// why not, for GTEST_SKIP.
std::string nginxMissing(bool stream = false);

struct NginxConfig {
    std::string http;    // the inside of the http block; empty for none
    std::string stream;  // the inside of the stream block; empty for none (no module is loaded)
    int workers = 1;
    std::vector<int> ports;  // loopback ports it listens on, awaited after the start
};

class NginxProcess {
public:
    // Writes the configuration to dir/nginx.conf (relative paths in it are
    // relative to dir) and starts nginx in the foreground; throws
    // std::runtime_error with its error log when it does not listen on every
    // port within 5 s.
    NginxProcess(const std::string &dir, const NginxConfig &config);
    ~NginxProcess();  // stopped as nginx wants it, or its workers stay
    NginxProcess(const NginxProcess &) = delete;
    NginxProcess &operator=(const NginxProcess &) = delete;

    std::string errorLog() const;

private:
    std::string dir;
    ChildProcess process;
};

}  // namespace kit
