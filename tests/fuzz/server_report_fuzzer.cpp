// The server's report decoding on any query a box or a stranger may send:
// percent- and Base64-decoding, then the field splitter, whose accepted
// reports are whole and read back the same when a box composes them again.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "protocol/base64.h"
#include "protocol/report_fields.h"
#include "protocol/request_target.h"

namespace {

bool isUpperHex(const std::string &text, size_t digits)
{
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
           });
}

// upper is text with its letters in upper case.
bool isUpperOf(std::string_view upper, std::string_view text)
{
    return std::equal(upper.begin(), upper.end(), text.begin(), text.end(),
                      [](char u, char t) { return u == std::toupper(static_cast<unsigned char>(t)); });
}

// parse is the reading of text, a decoded query.
void checkParse(const quintara::ReportParse &parse, std::string_view text)
{
    using quintara::ReportError;
    if (parse.error != ReportError::None) {
        FUZZ_CHECK(!parse.reason.empty());
        return;
    }
    const quintara::BoxReport &report = parse.report;
    FUZZ_CHECK(isUpperHex(report.mac, 12) && isUpperOf(report.mac, text.substr(4, 12)));
    FUZZ_CHECK(!report.user.empty() && !report.password.empty() && report.group != 0);
    FUZZ_CHECK(report.uptime >= 0 && report.uptime <= INT32_MAX);
    // The split that was taken reproduces the key the text ends with.
    const std::string key = quintara::report_key(report);
    FUZZ_CHECK(isUpperHex(key, 8) && text.size() >= 8 && isUpperOf(key, text.substr(text.size() - 8)));

    // The same report composed by a box is read back field for field.
    quintara::ReportParse again = quintara::parse_report_query(quintara::compose_report_query(report, key));
    FUZZ_CHECK(again.error == ReportError::None);
    FUZZ_CHECK(again.report.mac == report.mac && again.report.user == report.user &&
               again.report.password == report.password && again.report.group == report.group &&
               again.report.uptime == report.uptime && again.report.os == report.os &&
               again.report.description == report.description);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The server refuses longer request targets before reading them.
    std::string_view input(reinterpret_cast<const char *>(data), std::min(size, quintara::kMaxTargetLength));

    // Any bytes survive Base64 and back.
    std::optional<std::string> back = quintara::base64_decode(quintara::base64_encode(input));
    FUZZ_CHECK(back && *back == input);

    // The input as the query after "/data/morvo_in.pl?", decoded as the server does.
    const std::string query = quintara::percent_decode(input);
    FUZZ_CHECK(query.size() <= input.size());
    std::optional<std::string> decoded = quintara::base64_decode(query);
    if (decoded) {
        FUZZ_CHECK(query.size() % 4 == 0 && decoded->size() <= query.size() / 4 * 3);
        checkParse(quintara::parse_report_query(*decoded), *decoded);
    }
    // The input as a decoded query too, so that the splitter gets inputs of
    // every shape without going through Base64.
    checkParse(quintara::parse_report_query(input), input);
    return 0;
}
