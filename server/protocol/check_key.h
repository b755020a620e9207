// The report's check key: CRC-32 (IEEE 802.3 / ISO-HDLC) of user name,
// password and uptime, as eight upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quintara {

std::string check_key(std::string_view user, std::string_view password, int64_t uptime);

}  // namespace quintara
