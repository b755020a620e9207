// A TCP listener on 127.0.0.1 that records requests and answers them.
#include "loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

// One limit for a whole request, counted from accept, not per read.
#define LISTENER_READ_TIMEOUT_MS 2000

LoopbackListener::~LoopbackListener()
{
	if (thread_.joinable()) {
		// A byte in the wake pipe makes the poll in serve return, so join does not wait for
		// another connection.
		if (write(wake_[1], "x", 1) < 0) {
			// The thread would then wait for its next connection only.
		}
		thread_.join();
	}
	// These are closed only after join, so serve no longer adds to held_; closing them ends a
	// client's wait on a silent or full listener.
	for (int fd : held_)
		close(fd);
	for (int fd : {listen_fd_, wake_[0], wake_[1]})
		if (fd >= 0)
			close(fd);
}

bool LoopbackListener::open_socket(int port, int backlog)
{
	// SOCK_CLOEXEC keeps the socket out of children the test starts.
	listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (listen_fd_ < 0)
		return false;
	int on = 1;
	// SO_REUSEADDR lets a fixed port be bound again while older connections on it are still in
	// TIME_WAIT.
	setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
	struct sockaddr_in address;
	memset(&address, 0, sizeof address);
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons((uint16_t)port);
	socklen_t len = sizeof address;
	if (bind(listen_fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
	    listen(listen_fd_, backlog) != 0 ||
	    getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&address), &len) != 0)
		return false;
	// Reads back the port the kernel chose when port was 0.
	port_ = ntohs(address.sin_port);
	return true;
}

bool LoopbackListener::start(Responder responder, int port)
{
	if (!open_socket(port, 16) || pipe2(wake_, O_CLOEXEC) != 0)
		return false;
	// Set before the thread starts, so serve never calls an empty responder.
	responder_ = std::move(responder);
	thread_ = std::thread([this] { serve(); });
	return true;
}

bool LoopbackListener::start_silent()
{
	// Set before start creates the thread, so serve sees it from the first connection.
	silent_ = true;
	return start([](const std::string &) { return std::string(); });
}

bool LoopbackListener::start_queue_full()
{
	// With a backlog of 0 the kernel queues one connection; SYNs beyond it
	// are dropped, so a further connect neither succeeds nor fails.
	if (!open_socket(0, 0))
		return false;
	int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in address;
	memset(&address, 0, sizeof address);
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons((uint16_t)port_);
	if (filler < 0 || connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
		return false;
	// The filler's connection sits in the queue because nothing ever accepts it.
	held_.push_back(filler);
	return true;
}

std::string LoopbackListener::read_request(int fd)
{
	std::string request;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LISTENER_READ_TIMEOUT_MS);
	// Reads only until the blank line after the headers; a body arrives only as far as it came in
	// the same reads, and on timeout, end of stream or error a partial or empty request is
	// returned.
	while (request.find("\r\n\r\n") == std::string::npos) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
										  std::chrono::steady_clock::now())
				    .count();
		struct pollfd pfd = {fd, POLLIN, 0};
		// left is checked first because poll would wait forever with a negative timeout.
		if (left <= 0 || poll(&pfd, 1, (int)left) <= 0)
			break;
		char buf[2048];
		ssize_t got = read(fd, buf, sizeof buf);
		if (got <= 0)
			break;
		request.append(buf, (size_t)got);
	}
	return request;
}

void LoopbackListener::serve()
{
	for (;;) {
		struct pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
		if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
			return;
		int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
		if (fd < 0)
			continue;
		std::string request = read_request(fd);
		// The reply is computed before the request is recorded, and the request is recorded before
		// the reply is sent, so wait_for_request can return while the answer is still on its way.
		std::string reply = responder_(request);
		{
			std::lock_guard<std::mutex> lock(mutex_);
			requests_.push_back(request);
		}
		arrived_.notify_all();
		// A silent connection is neither answered nor closed here.
		if (silent_) {
			held_.push_back(fd);
			continue;
		}
		size_t sent = 0;
		while (sent < reply.size()) {
			// MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end
			// the test; an empty reply skips the loop and only closes.
			ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
			if (n <= 0)
				break;
			sent += (size_t)n;
		}
		close(fd);
	}
}

bool LoopbackListener::wait_for_request(std::string *request, int timeout_ms)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// The predicate also covers requests recorded before the call; they are taken first in, first
	// out.
	if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !requests_.empty(); }))
		return false;
	*request = requests_.front();
	requests_.pop_front();
	return true;
}

std::string server_reply(const std::string &status_line, const std::string &text)
{
	// status_line comes without its line end, e.g. "HTTP/1.1 200 OK"; for text "OK" the body is
	// "2\r\nOK\r\n0\r\n\r\n".
	std::string reply = status_line + "\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
	if (!text.empty()) {
		char size[24];
		// The chunk size is hexadecimal: 300 bytes give "12c".
		snprintf(size, sizeof size, "%zx", text.size());
		reply += std::string(size) + "\r\n" + text + "\r\n";
	}
	return reply + "0\r\n\r\n";
}
