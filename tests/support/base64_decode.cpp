// Base64 decoding (RFC 4648, standard alphabet, padding required).
#include "support/base64_decode.h"

#include <cstring>

namespace kit {

bool base64Decode(const std::string &text, std::string *out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A wrong length fails before out is touched. A later failure leaves out cleared and partly
    // filled.
    if (text.size() % 4 != 0)
        return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        unsigned value = 0;
        int pad = 0;
        for (size_t j = 0; j < 4; j++) {
            char c = text[i + j];
            value <<= 6;
            // '=' is taken only in the last two places of the last group of four. The value is
            // still shifted, so the data bits keep their place.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                pad++;
                continue;
            }
            // The check for '\0' is needed because strchr would find the alphabet's terminator.
            const char *at = c != '\0' ? std::strchr(alphabet, c) : nullptr;
            // pad > 0 rejects data after padding, as in "QQ=A".
            if (at == nullptr || pad > 0)
                return false;
            value |= unsigned(at - alphabet);
        }
        // For "QQ==", Q is 16, so value is 0x410000 and one byte, 0x41, is written.
        out->push_back(char(value >> 16));
        if (pad < 2)
            out->push_back(char(value >> 8 & 0xFF));
        if (pad < 1)
            out->push_back(char(value & 0xFF));
    }
    return true;
}

}  // namespace kit
