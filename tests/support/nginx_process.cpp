// Running nginx with a written configuration and waiting for its ports.
#include "support/nginx_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/loopback_http_client.h"
#include "support/wait_until.h"

namespace kit {
namespace {

// The module is checked by nginxMissing and loaded only when the stream block is not empty.
const char kStreamModule[] = "/usr/lib/nginx/modules/ngx_stream_module.so";

// A port counts as listening when a loopback connection to it succeeds. That probe connection is
// closed at once.
bool accepts(int port)
{
    int fd = connectLoopback(port);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

}  // namespace

std::string nginxMissing(bool stream)
{
    if (!installed("nginx"))
        return "nginx is not installed (Debian package nginx-light)";
    // The stream module is checked only when the caller asked for it.
    if (stream && access(kStreamModule, R_OK) != 0)
        return "nginx's stream module is not installed (Debian package libnginx-mod-stream)";
    return "";
}

NginxProcess::NginxProcess(const std::string &folder, const NginxConfig &config) : dir(folder)
{
    // The mkdir result is ignored, so an existing folder is reused.
    mkdir(dir.c_str(), 0755);
    std::ostringstream text;
    if (!config.stream.empty())
        text << "load_module " << kStreamModule << ";\n";
    // As root, nginx's workers would run as nobody, who may not enter a
    // scratch folder: they stay root here.
    if (geteuid() == 0)
        text << "user root;\n";
    // "daemon off" keeps nginx in the foreground as the child process that ChildProcess stops. The
    // pid and error log paths are relative to the -p prefix, which is dir.
    text << "worker_processes " << config.workers << ";\ndaemon off;\npid nginx.pid;\nerror_log error.log;\n"
         << "events { worker_connections 4096; }\n";
    // Every temporary path points at dir/tmp, which is created below before nginx starts.
    if (!config.http.empty())
        text << "http {\n  access_log off;\n  client_body_temp_path tmp; proxy_temp_path tmp; fastcgi_temp_path tmp;\n"
             << "  uwsgi_temp_path tmp; scgi_temp_path tmp;\n"
             << config.http << "\n}\n";
    if (!config.stream.empty())
        text << "stream {\n" << config.stream << "\n}\n";
    mkdir((dir + "/tmp").c_str(), 0755);
    // The temporary stream is flushed and closed at the end of this statement, before nginx reads
    // the file.
    std::ofstream(dir + "/nginx.conf") << text.str();

    ChildOptions options;
    options.argv = {"nginx", "-p", dir + "/", "-c", dir + "/nginx.conf"};
    process.start(options);
    // Waits up to 5000 ms for all configured ports. An empty port list passes at once.
    bool listening = waitUntil(
        [&] {
            for (int port : config.ports)
                if (!accepts(port))
                    return false;
            return true;
        },
        5000);
    if (!listening) {
        // ~NginxProcess does not run when the constructor throws, so nginx is stopped here before
        // the exception leaves.
        process.stop(SIGTERM, 2000);
        throw std::runtime_error("nginx did not start: " + errorLog() + process.err());
    }
}

NginxProcess::~NginxProcess()
{
    process.stop(SIGTERM, 5000);
}

std::string NginxProcess::errorLog() const
{
    // A missing log reads as an empty text.
    std::ifstream in(dir + "/error.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kit
