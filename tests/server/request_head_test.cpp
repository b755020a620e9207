// Request heads by their bytes: where a head ends, when it is too large
// (whole or not), and which framings are refused because readers of HTTP
// would read them differently.
#include "http/request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace quintara {
namespace {

// The bound every check here is given, 16384 bytes, so the tables can test both sides of it.
constexpr size_t kBound = 16384;

// A GET head padded with fields up to `size` bytes with its blank line.
std::string head_of_size(size_t size) {
  // The request line and the Host field take 51 bytes, and each X-Pad line adds 1024 (7 + 1015 +
  // 2). The loop stops while at least 11 bytes are left for the X-End frame, so `size` must be at
  // least 62, or the subtraction below wraps.
  std::string head = "GET /getXML.php?group=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  while (head.size() + 1024 + 11 < size) head += "X-Pad: " + std::string(1015, 'p') + "\r\n";
  // The 7 bytes of "X-End: ", the q's and the closing CRLF CRLF make up exactly the rest: for
  // 16384, fifteen pads bring 15411 bytes and 962 q's finish it.
  head += "X-End: " + std::string(size - head.size() - 11, 'q') + "\r\n\r\n";
  return head;
}

// A complete head's length counts through the last byte of its blank line, and 0 means the head is
// not yet complete. For example, "GET / HTTP/1.1\r\n" (16) + "Host: a\r\n" (9) + "\r\n" (2) = 27,
// and bytes after the head, even a second request, are not counted.
TEST(RequestHead, LengthIsWhereTheBlankLineEnds) {
  struct Case {
    const char *what;
    std::string input;
    size_t length;
  } cases[] = {
      {"CRLF lines", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 27},
      {"LF lines", "GET / HTTP/1.1\nHost: a\n\n", 24},
      {"a body after it", "GET / HTTP/1.1\r\n\r\nbody\r\n\r\n", 18},
      {"a second request after it", "GET / HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\n", 18},
      {"no blank line yet", "GET / HTTP/1.1\r\nHost: a\r\n", 0},
      {"cut inside the blank line", "GET / HTTP/1.1\r\nHost: a\r\n\r", 0},
      {"nothing", "", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(request_head_length(c.input), c.length) << c.what;
}

// Status 0 accepts and 431 refuses. The length is 0 when there is no complete head or when it is
// refused. Cutting the last CRLF off the head at the bound leaves 16382 bytes that may still be
// completed, while 16385 bytes with no blank line are already too many. Only the head counts
// toward the bound, so a small head followed by 100000 bytes passes.
TEST(RequestHead, SizeIsRefusedOnceTheBoundIsPassed) {
  const std::string at_bound = head_of_size(kBound);
  const std::string over = head_of_size(kBound + 1);
  ASSERT_EQ(at_bound.size(), kBound);
  ASSERT_EQ(over.size(), kBound + 1);
  struct Case {
    const char *what;
    std::string input;
    int status;
    size_t length;
  } cases[] = {
      {"whole, at the bound", at_bound, 0, kBound},
      {"whole, one byte over", over, 431, 0},
      {"at the bound, its blank line not yet come", at_bound.substr(0, kBound - 2), 0, 0},
      {"past the bound without a blank line", std::string(kBound + 1, 'x'), 431, 0},
      {"400 KiB without a blank line", std::string(400 * 1024, 'x'), 431, 0},
      {"small, with much more after it", "GET / HTTP/1.1\r\n\r\n" + std::string(100000, 'x'), 0, 18},
  };
  for (const Case &c : cases) {
    HeadVerdict verdict = check_head_size(c.input, kBound);
    EXPECT_EQ(verdict.status, c.status) << c.what;
    EXPECT_EQ(verdict.length, c.length) << c.what;
    // The full check must give the same status, since none of these heads carries framing it would
    // refuse.
    EXPECT_EQ(check_request_head(c.input, kBound).status, c.status) << c.what;
  }
}

// Each case's fields go between Host and the blank line, and "after" follows, so the verdict's
// length must end at the head even when it refuses. A reason is given exactly for a refusal.
// Repeats of one value pass whatever the name's case or trailing space. Two different values, both
// framings at once, Transfer-Encoding twice or any folded line are refused.
TEST(RequestHead, FramingThatReadersCouldReadDifferentlyIsRefused) {
  struct Case {
    const char *what;
    std::string fields;
    int status;
  } cases[] = {
      {"no body", "", 0},
      {"one Content-Length", "Content-Length: 5\r\n", 0},
      {"the same Content-Length twice", "Content-Length: 5\r\ncontent-length:5 \r\n", 0},
      {"chunked alone", "Transfer-Encoding: chunked\r\n", 0},
      {"two different Content-Length values", "Content-Length: 0\r\nContent-Length: 44\r\n", 400},
      {"different values in other cases", "content-length: 7\r\nCONTENT-LENGTH: 8\r\n", 400},
      {"Content-Length before Transfer-Encoding", "Content-Length: 49\r\nTransfer-Encoding: chunked\r\n", 400},
      {"Transfer-Encoding before Content-Length", "Transfer-Encoding: chunked\r\nContent-Length: 49\r\n", 400},
      {"Transfer-Encoding twice", "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n", 400},
      {"a folded Content-Length", "Content-Length: 0\r\n 44\r\n", 400},
      {"a folded field of another name", "X-Note: one\r\n\ttwo\r\n", 400},
      {"a similar name that is not Content-Length", "X-Content-Length: 1\r\nContent-Length: 2\r\n", 0},
  };
  for (const Case &c : cases) {
    const std::string head = "GET /getXML.php?group=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.fields + "\r\n";
    HeadVerdict verdict = check_request_head(head + "after", kBound);
    EXPECT_EQ(verdict.status, c.status) << c.what;
    EXPECT_EQ(verdict.reason.empty(), c.status == 0) << c.what;
    EXPECT_EQ(verdict.length, head.size()) << c.what;
  }
}

// The framing checks find the fields whether lines end in LF alone or an empty CRLF line comes
// before the request line.
TEST(RequestHead, FramingIsReadWithLfLinesAndAfterALeadingEmptyLine) {
  EXPECT_EQ(check_request_head("GET / HTTP/1.1\nContent-Length: 1\nContent-Length: 2\n\n", kBound).status, 400);
  EXPECT_EQ(check_request_head("\r\nGET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", kBound).status,
            400);
  // Fields after the blank line are a body's bytes, not the head's.
  EXPECT_EQ(check_request_head("GET / HTTP/1.1\r\nContent-Length: 19\r\n\r\nContent-Length: 2\r\n", kBound).status, 0);
}

}  // namespace
}  // namespace quintara
