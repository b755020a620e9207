// The daemon's Base64 encoder into buffers of every size: the output is always
// terminated within its buffer, stops only when the next group would not fit,
// and the server's decoder reads back exactly the bytes that were encoded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "daemon/base64.h"
#include "fuzz_check.h"
#include "protocol/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first two bytes choose the buffer size (at least 5, as the encoder
    // needs), the rest up to a NUL byte is the text.
    if (size < 2)
        return 0;
    size_t outSize = 5 + (data[0] << 8 | data[1]) % 1024;
    const char *rest = reinterpret_cast<const char *>(data + 2);
    const std::string text(rest, strnlen(rest, size - 2));

    // Exactly outSize bytes on the heap, so that AddressSanitizer sees a write past them.
    auto out = std::make_unique<char[]>(outSize);
    std::memset(out.get(), '#', outSize);
    int complete = base64_encode(text.c_str(), out.get(), outSize);

    const char *end = static_cast<const char *>(std::memchr(out.get(), '\0', outSize));
    FUZZ_CHECK(end != nullptr);
    size_t written = static_cast<size_t>(end - out.get());
    size_t whole = (text.size() + 2) / 3 * 4;
    FUZZ_CHECK(written % 4 == 0);
    FUZZ_CHECK(complete == 1 || complete == 0);
    if (complete) {
        FUZZ_CHECK(written == whole);
    } else {
        // It stopped only because four more characters and the terminator would not fit.
        FUZZ_CHECK(written < whole && written + 4 >= outSize);
    }

    // What was written is the standard encoding of the groups taken.
    const std::string taken = text.substr(0, std::min(text.size(), written / 4 * 3));
    const std::string encoded(out.get(), written);
    FUZZ_CHECK(encoded == quintara::base64_encode(taken));
    std::optional<std::string> decoded = quintara::base64_decode(encoded);
    FUZZ_CHECK(decoded && *decoded == taken);
    return 0;
}
