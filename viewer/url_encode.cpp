// urlEncode: user names go into the query of a request; a name with '&', '+',
// '#', blanks or non-ASCII bytes must still ask for exactly that user.
#include "url_encode.h"

namespace {
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
}  // namespace

eString urlEncode(const eString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    eString encoded;
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}
