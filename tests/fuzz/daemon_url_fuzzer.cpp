// The daemon's URL parser on server and proxy URLs: the host always fits its
// buffer, and host and port are exactly the pieces of the text.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "daemon/url.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The URL comes from a settings line or the environment: a C string.
    const std::string url(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    // Exactly the caller's buffer, on the heap so that AddressSanitizer sees
    // a byte written past it.
    auto host = std::make_unique<char[]>(URL_HOST_MAX + 1);
    std::memset(host.get(), '#', URL_HOST_MAX + 1);
    int port = -12345;
    url_result result = url_split(url.c_str(), host.get(), &port);

    size_t hostLength = strnlen(host.get(), URL_HOST_MAX + 1);
    FUZZ_CHECK(hostLength <= URL_HOST_MAX);
    if (strncasecmp(url.c_str(), "http://", 7) != 0) {
        FUZZ_CHECK(result == URL_BAD_SCHEME && hostLength == 0 && port == URL_DEFAULT_PORT);
        return 0;
    }

    const std::string rest = url.substr(7);
    size_t hostEnd = std::min(rest.find_first_of(":/"), rest.size());
    bool hasPort = hostEnd < rest.size() && rest[hostEnd] == ':';
    if (!hasPort) {
        FUZZ_CHECK(result == URL_OK && port == URL_DEFAULT_PORT);
    } else {
        // The port reads as strtol reads it, held within the 32-bit range;
        // one outside 0..65535 is refused.
        const char *number = rest.c_str() + hostEnd + 1;
        char *end = nullptr;
        long value = std::strtol(number, &end, 10);
        if (end == number) {
            FUZZ_CHECK(result == URL_BAD_PORT && hostLength == 0 && port == URL_DEFAULT_PORT);
            return 0;
        }
        long held = std::min<long>(std::max<long>(value, INT_MIN), INT_MAX);
        if (held < 0 || held > URL_PORT_MAX) {
            FUZZ_CHECK(result == URL_BAD_PORT && hostLength == 0 && port == URL_DEFAULT_PORT);
            return 0;
        }
        FUZZ_CHECK(result == URL_OK && port == held);
    }
    FUZZ_CHECK(std::string(host.get()) == rest.substr(0, std::min<size_t>(hostEnd, URL_HOST_MAX)));
    return 0;
}
