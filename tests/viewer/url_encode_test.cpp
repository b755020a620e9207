// urlEncode: which bytes of a user name go into a request URL as they are.
#include <gtest/gtest.h>

#include "url_encode.h"

TEST(UrlEncode, KeepsUnreservedAndEncodesEverythingElse)
{
    const struct {
        const char *name;
        const char *encoded;
    } cases[] = {
        {"", ""},
        {"Alice-09._~", "Alice-09._~"},
        {"a&b", "a%26b"},
        {"a+b c#d", "a%2Bb%20c%23d"},
        {"x=1?/%", "x%3D1%3F%2F%25"},
        {"J\xc3\xbcrgen", "J%C3%BCrgen"},
        {"tab\there\n", "tab%09here%0A"},
        {"\x7f\xff", "%7F%FF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(urlEncode(c.name), c.encoded) << c.name;
}
