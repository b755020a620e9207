// The request header fields that choose a document's coding and answer a
// conditional request (Accept-Encoding, If-None-Match, If-Modified-Since),
// and the gzip body made for the first.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "protocol/accept_encoding.h"
#include "protocol/entity_tag.h"
#include "protocol/gzip_body.h"
#include "protocol/http_date.h"

namespace {

constexpr int64_t kLastDate = 253402300799;  // the last second of the year 9999

std::string gunzip(const std::string &packed, size_t size)
{
    std::string plain(size + 1, '\0');
    uLongf length = static_cast<uLongf>(plain.size());
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "";
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef *>(plain.data());
    stream.avail_out = static_cast<uInt>(length);
    int result = inflate(&stream, Z_FINISH);
    plain.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? plain : "broken";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The server bounds a request head, so no field is longer than this.
    std::string_view field(reinterpret_cast<const char *>(data), std::min<size_t>(size, 16384));

    // A later element naming gzip with a quality above 0 always accepts it.
    quintara::accepts_gzip(field);
    FUZZ_CHECK(quintara::accepts_gzip(std::string(field) + ", gzip;q=1"));

    // A tag listed first, weakly or not, always matches whatever follows.
    const std::string tag = quintara::quoted_entity_tag("0123abcd");
    quintara::none_match_hits(field, tag);
    FUZZ_CHECK(quintara::none_match_hits("W/" + tag + ", " + std::string(field), tag));
    FUZZ_CHECK(quintara::none_match_hits(tag + "," + std::string(field), tag));

    // A date that reads writes back as a date that reads the same.
    if (std::optional<int64_t> read = quintara::parse_http_date(field))
        FUZZ_CHECK(quintara::parse_http_date(quintara::http_date(*read)) == read);
    int64_t seconds = 0;
    std::memcpy(&seconds, field.data(), std::min(field.size(), sizeof seconds));
    seconds = seconds < 0 ? -(seconds + 1) % (kLastDate + 1) : seconds % (kLastDate + 1);
    FUZZ_CHECK(quintara::parse_http_date(quintara::http_date(seconds)) == seconds);

    // The gzip body gives back the bytes it was made of.
    FUZZ_CHECK(gunzip(quintara::gzip_body(field), field.size()) == field);
    return 0;
}
