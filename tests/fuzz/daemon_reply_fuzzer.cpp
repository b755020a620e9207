// The daemon's reply parser on whatever one receive brings: the text it keeps
// is always terminated, within its buffer, free of control characters and
// taken from the reply's body.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "daemon/http.h"
#include "daemon/reply.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One receive: at most REPLY_BUFFER_SIZE bytes, terminated after the last
    // one; NUL bytes may come along. Heap memory of exactly that size lets
    // AddressSanitizer see a read past the end.
    size_t received = std::min<size_t>(size, REPLY_BUFFER_SIZE);
    std::vector<char> reply(data, data + received);
    reply.push_back('\0');

    reply_info info;
    std::memset(&info, 0x5a, sizeof info);  // the parser must set every field
    reply_parse(reply.data(), static_cast<int>(received), &info);

    // Only a status line gives a status code; "%03d" reads at most three
    // characters, a sign among them.
    if (std::strncmp(reply.data(), "HTTP/1.", 7) != 0)
        FUZZ_CHECK(info.result == static_cast<int>(received));
    FUZZ_CHECK(info.result == static_cast<int>(received) || (info.result >= -99 && info.result <= 999));
    FUZZ_CHECK(info.body_too_long == 0 || info.body_too_long == 1);
    const char *textEnd = static_cast<const char *>(std::memchr(info.text, '\0', sizeof info.text));
    FUZZ_CHECK(textEnd != nullptr);
    for (const char *c = info.text; *c != '\0'; c++)
        FUZZ_CHECK(static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7f);

    const char *body = std::strstr(reply.data(), "\r\n\r\n");
    if (body == nullptr || info.body_too_long) {
        FUZZ_CHECK(info.text[0] == '\0' && info.chunk_size == 0);
        FUZZ_CHECK(info.body_too_long == (body != nullptr && std::strlen(body + 4) >= REPLY_TEXT_SIZE));
        return 0;
    }
    FUZZ_CHECK(std::strlen(body + 4) < REPLY_TEXT_SIZE);
    if (info.text[0] != '\0') {
        // The kept text is a piece of the body with each control character
        // shown as the stand-in.
        std::string shown(body + 4);
        for (char &c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = REPLY_CONTROL_STANDIN;
        FUZZ_CHECK(shown.find(info.text) != std::string::npos);
    }
    return 0;
}
