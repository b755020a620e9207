// The real daemon in process tests: how it is started (each copy in a PID
// namespace of its own, so that its instance check sees no other copy, in
// the network namespace of the test) and the texts it must print.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/http_response.h"
#include "support/scratch_dir.h"

#define DAEMON_START_LINE "[morvo] v0.1.6 started...\n"
#define DAEMON_TEST_MAC "00:1a:2b:3c:4d:5e"
#define DAEMON_MAC_LINE "[morvo] MAC=001A2B3C4D5E by Interface=eth0\n"

// Options for a daemon command in a PID namespace of its own: the test's
// environment without the proxy variables, plus extra_env ("NAME=value").
kit::ChildOptions daemon_options(const std::vector<std::string> &command,
				 const std::vector<std::string> &extra_env = {});

// The usage text with the given minutes on its interval line.
std::string usage_text(int minutes);

// A reply as the statistics server gives it: the status line, and a chunked
// body whose first chunk is text (none when text is empty).
inline std::string server_reply(const std::string &status_line, const std::string &text)
{
	return kit::chunkedHttpResponse(status_line, {text}, {{"Content-Type", "text/plain"}});
}

// Each test gets a network namespace with loopback and an eth0 of a known
// hardware address, and starts the daemon in a PID namespace of its own.
class DaemonProcess : public ::testing::Test {
protected:
	void SetUp() override;
	bool with_eth0_ = true;
	kit::ScratchDir dir_;
};
