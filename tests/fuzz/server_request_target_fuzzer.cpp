// The server's request targets: splitting, percent-decoding and the document
// query, and the viewer's escaped user names read back as the names they are.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "protocol/request_target.h"
#include "viewer/url_encode.h"

namespace {

bool within(std::string_view part, std::string_view whole)
{
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The server refuses longer request targets before reading them.
    std::string_view target(reinterpret_cast<const char *>(data), std::min(size, quintara::kMaxTargetLength));

    quintara::RequestTarget split = quintara::split_target(target);
    FUZZ_CHECK(split.path.find('?') == std::string_view::npos);
    FUZZ_CHECK(split.query.empty() || within(split.query, target));
    FUZZ_CHECK(within(split.path, target) || split.path == "/");
    FUZZ_CHECK(quintara::percent_decode(split.path).size() <= split.path.size());

    quintara::DocumentQuery query = quintara::parse_document_query(split.query);
    FUZZ_CHECK(query.limit >= quintara::kDefaultListLength && query.limit <= quintara::kMaxListLength);
    FUZZ_CHECK(!(query.group && query.user));

    // The viewer's request for a user whose name is the input: whatever the
    // name holds, the server reads that name and the list length asked for.
    const std::string name(target);
    int limit = static_cast<int>(size % 120);
    const std::string asked = "user=" + urlEncode(name) + "&limit=" + std::to_string(limit);
    quintara::DocumentQuery read = quintara::parse_document_query(asked);
    FUZZ_CHECK(read.user && *read.user == name && !read.group);
    FUZZ_CHECK(read.limit == std::clamp(limit, quintara::kDefaultListLength, quintara::kMaxListLength));

    // The viewer's request for a group, with a group number from the input.
    int32_t group = 0;
    std::memcpy(&group, target.data(), std::min(target.size(), sizeof group));
    read = quintara::parse_document_query("group=" + std::to_string(group) + "&limit=" + std::to_string(limit));
    FUZZ_CHECK(read.group == group && !read.user);
    return 0;
}
