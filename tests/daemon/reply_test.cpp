// The reply parser: status line, byte counts, and the first chunk line.
#include <gtest/gtest.h>

#include <string>

#include "reply.h"

namespace {

struct ReplyCase {
	std::string reply;
	int result;
	int too_long;
	int chunk_size;
	std::string text;
};

const std::string ok = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(Reply, StatusAndFirstChunk)
{
	const ReplyCase cases[] = {
		{ok + "7\r\nWelcome\r\n0\r\n\r\n", 200, 0, 7, "Welcome"},
		{ok + "0\r\n\r\n", 200, 0, 0, ""},
		{"HTTP/1.0 404 Not Found\r\n\r\n", 404, 0, 0, ""},
		{"HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 302, 0, 0, ""},
		{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 200, 0, 0, ""}, // no empty line, no body
		{"HTTP/1.1 2000 Odd\r\n\r\n", 200, 0, 0, ""},                // three digits at most
		{"Hello world", 11, 0, 0, ""},                               // not a status line
		{"HTTP/2 200\r\n\r\n", 14, 0, 0, ""},
		{"http/1.1 200 OK\r\n\r\n", 19, 0, 0, ""},
		{ok + "1A\r\nrank 3 of 57, well done\r\n", 200, 0, 26, "rank 3 of 57, well done"},
		{ok + "  5\r\n\r\n  spaced\r\n", 200, 0, 5, "spaced"},
		{ok + "zz\r\ntext\r\n", 200, 0, 0, ""}, // no size: nothing to show
		{ok + "-5\r\nneg\r\n", 200, 0, -5, "neg"},
		{ok + "ffffffff\r\nbig\r\n", 200, 0, -1, "big"},
		{ok + "7\r\n", 200, 0, 7, ""},
		{ok + "a\r\n" + std::string(508, 'x'), 200, 0, 10, std::string(508, 'x')}, // 511 characters
		{ok + "a\r\n" + std::string(509, 'x'), 200, 1, 0, ""},                     // 512 characters
		{"HTTP/1.1 500 Oops\r\n\r\n" + std::string(900, 'y'), 500, 1, 0, ""},
		// The text is logged: no control character of the server reaches the log.
		{ok + "9\r\nok\n[morvo] x\r\n", 200, 0, 9, "ok?[morvo] x"},
		{ok + "9\r\n\x1b[2Jgone\x07\r\n", 200, 0, 9, "?[2Jgone?"},
		{ok + "9\r\ntab\there\x7f\x01\r\n", 200, 0, 9, "tab?here??"},
		{ok + "9\r\nGr\xc3\xbc\xc3\x9f"
		      "e\r\n",
		 200, 0, 9,
		 "Gr\xc3\xbc\xc3\x9f"
		 "e"}, // UTF-8 stays
	};
	for (const ReplyCase &c : cases) {
		reply_info info;
		reply_parse(c.reply.c_str(), (int)c.reply.size(), &info);
		std::string where = c.reply.substr(0, 60);
		EXPECT_EQ(info.result, c.result) << where;
		EXPECT_EQ(info.body_too_long, c.too_long) << where;
		EXPECT_EQ(info.chunk_size, c.chunk_size) << where;
		EXPECT_EQ(std::string(info.text), c.text) << where;
	}
}

TEST(Reply, EveryCutOfAReplyIsReadSafely)
{
	// A reply can arrive in pieces; only the first piece is read, wherever
	// it ends.
	const std::string full = ok + "7\r\nWelcome\r\n0\r\n\r\n";
	for (size_t len = 0; len <= full.size(); len++) {
		std::string piece = full.substr(0, len);
		reply_info info;
		reply_parse(piece.c_str(), (int)len, &info);
		if (len >= 12) {
			EXPECT_EQ(info.result, 200) << len;
		}
		if (len < 9) {
			EXPECT_EQ(info.result, (int)len) << len;
		}
		if (len <= ok.size()) {
			EXPECT_EQ(info.chunk_size, 0) << len;
		} else {
			EXPECT_EQ(info.chunk_size, 7) << len;
			// the chunk text so far, up to its CR
			std::string text = len > ok.size() + 3 ? full.substr(ok.size() + 3, len - ok.size() - 3) : "";
			EXPECT_EQ(std::string(info.text), text.substr(0, 7)) << len;
		}
	}
}

} // namespace
