// report_listener: a loopback stand-in for the statistics server. It answers
// every report as the server does and prints it decoded, so a developer can
// watch the daemon work without any server.
//   report_listener [--port N] [--port-file FILE]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base64_decode.h"
#include "crc32.h"
#include "loopback_listener.h"

namespace {

const char *const report_fields[] = {"mac", "user", "pass", "group", "uptime", "sys", "des", "key"};

// The field values in order. Values go into the query unescaped, so each one
// ends where the next field's "&name=" begins.
bool split_report(const std::string &query, std::string values[8])
{
	size_t at = 0;
	for (int i = 0; i < 8; i++) {
		std::string head = std::string(i == 0 ? "" : "&") + report_fields[i] + "=";
		if (query.compare(at, head.size(), head) != 0)
			return false;
		at += head.size();
		size_t end = query.size();
		if (i < 7) {
			end = query.find(std::string("&") + report_fields[i + 1] + "=", at);
			if (end == std::string::npos)
				return false;
		}
		values[i] = query.substr(at, end - at);
		at = end;
	}
	return true;
}

std::string describe(const std::string &request, int number)
{
	std::string text = "report " + std::to_string(number) + ": " +
			   request.substr(0, request.find("\r\n")) + "\n";
	size_t start = request.find('?');
	size_t end = request.find(' ', start == std::string::npos ? 0 : start);
	std::string query;
	std::string values[8];
	if (start == std::string::npos || end == std::string::npos ||
	    !base64_decode(request.substr(start + 1, end - start - 1), &query) ||
	    !split_report(query, values))
		return text + "  (not a report)\n";
	for (int i = 0; i < 8; i++)
		text += std::string("  ") + report_fields[i] + "=" + values[i] + "\n";
	std::string signed_text = values[1] + values[2] + values[4];
	char key[16];
	snprintf(key, sizeof key, "%08X", (unsigned)crc32_compute(signed_text.data(), signed_text.size()));
	text += values[7] == key ? "  key matches user, pass and uptime\n"
				 : std::string("  key does NOT match (expected ") + key + ")\n";
	return text;
}

} // namespace

int main(int argc, char **argv)
{
	int port = 0;
	const char *port_file = nullptr;
	for (int i = 1; i + 1 < argc; i += 2) {
		if (strcmp(argv[i], "--port") == 0)
			port = atoi(argv[i + 1]);
		else if (strcmp(argv[i], "--port-file") == 0)
			port_file = argv[i + 1];
	}

	int reports = 0;
	LoopbackListener listener;
	bool started = listener.start([&reports](const std::string &request) {
		reports++;
		std::string text = describe(request, reports);
		fputs(text.c_str(), stdout);
		fflush(stdout);
		return server_reply("HTTP/1.1 200 OK", "report " + std::to_string(reports) + " received");
	}, port);
	if (!started) {
		perror("report_listener: cannot listen on 127.0.0.1");
		return 1;
	}
	printf("report_listener: listening on %s\n", listener.url().c_str());
	fflush(stdout);
	if (port_file != nullptr) {
		FILE *file = fopen(port_file, "w");
		if (file == nullptr) {
			perror(port_file);
			return 1;
		}
		fprintf(file, "%d\n", listener.port());
		fclose(file);
	}
	for (;;)
		pause();
}
