// A TCP listener on 127.0.0.1 that stands in for the statistics server or a
// proxy: it records every request exactly as it arrived and answers it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackListener {
public:
	// Gets a request's bytes and gives the reply; after an empty reply the
	// connection is closed without an answer.
	using Responder = std::function<std::string(const std::string &request)>;

	LoopbackListener() = default;
	LoopbackListener(const LoopbackListener &) = delete;
	LoopbackListener &operator=(const LoopbackListener &) = delete;
	~LoopbackListener();

	// Listens on 127.0.0.1 at port (0: a free one) and answers in a thread.
	bool start(Responder responder, int port = 0);
	// Accepts and records requests but never answers: every connection stays
	// open until the listener stops.
	bool start_silent();
	// Listens but never accepts, with its queue filled, so that a connect
	// to it waits until the client gives up.
	bool start_queue_full();

	int port() const { return port_; }
	std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
	// Takes the next request that arrived, waiting up to timeout_ms.
	bool wait_for_request(std::string *request, int timeout_ms);

private:
	bool open_socket(int port, int backlog);
	void serve();
	std::string read_request(int fd);

	int listen_fd_ = -1;
	int wake_[2] = {-1, -1};
	int port_ = 0;
	Responder responder_;
	bool silent_ = false;
	std::thread thread_;
	std::vector<int> held_; // connections left unanswered, and the queue fillers
	std::mutex mutex_;
	std::condition_variable arrived_;
	std::deque<std::string> requests_;
};

// A reply as the statistics server gives it: the status line, and a chunked
// body whose first chunk is text (none when text is empty).
std::string server_reply(const std::string &status_line, const std::string &text);
