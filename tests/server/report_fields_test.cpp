// Splitting the report query: values with '&' and '=' in them, and the
// reports that must be refused.
#include "protocol/report_fields.h"
#include "protocol/check_key.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// A fixed report that each test copies and changes; group 3 and uptime 86461 are what the split
// must return unchanged.
BoxReport sample() {
  BoxReport report;
  report.mac = "001A2B3C4D5E";
  report.user = "joe";
  report.password = "secret";
  report.group = 3;
  report.uptime = 86461;
  report.os = "Linux-2.6.9";
  report.description = "living room";
  return report;
}

// The key is computed from the same report, so it always matches the fields unless a test edits
// the query afterwards.
std::string query_of(const BoxReport &report) { return compose_report_query(report, report_key(report)); }

// Fields come in the order mac, user, pass, group, uptime, sys, des, key, with no escaping: the
// space in the description stays as it is.
TEST(ReportFields, ComposesTheBoxesQueryText) {
  EXPECT_EQ(query_of(sample()),
            "mac=001A2B3C4D5E&user=joe&pass=secret&group=3&uptime=86461&sys=Linux-2.6.9&des=living room&key=" +
                check_key("joe", "secret", 86461));
}

// Users, passwords and descriptions hold '&', '=' and text that looks like a later field such as
// "&pass=" or "&des=". Each must come back from the split unchanged, as must a value with
// non-ASCII bytes.
TEST(ReportFields, SplitsValuesThatHoldMarkers) {
  struct Case {
    const char *user, *password, *os, *description;
  } cases[] = {
      {"joe", "secret", "Linux-2.6.9", "none"},
      {"fox&wren", "a=b", "Linux-2.6.9", "x&y=z"},
      {"a&pass=b", "c&pass=d", "Linux-2.6.9", ""},
      {"u&group=1&uptime=2&sys=", "p", "Linux-2.6.9", "d"},
      {"u", "p&group=7&uptime=8&sys=s&des=", "Linux-2.6.9", "&des=&key=00000000"},
      {"m\xC3\xBCller", "+/=", "Linux-2.6.12-rc1", "box{1}"},
  };
  for (const Case &c : cases) {
    BoxReport report = sample();
    report.user = c.user;
    report.password = c.password;
    report.os = c.os;
    report.description = c.description;
    ReportParse parse = parse_report_query(query_of(report));
    ASSERT_EQ(parse.error, ReportError::None) << c.user << ": " << parse.reason;
    EXPECT_EQ(parse.report.user, c.user);
    EXPECT_EQ(parse.report.password, c.password);
    EXPECT_EQ(parse.report.os, c.os);
    EXPECT_EQ(parse.report.description, c.description);
    EXPECT_EQ(parse.report.group, 3);
    EXPECT_EQ(parse.report.uptime, 86461);
  }
}

// A MAC and a key in lower case are accepted, and the MAC comes back in upper case.
TEST(ReportFields, NormalisesMacAndKeyCase) {
  BoxReport report = sample();
  report.mac = "001a2b3c4d5e";
  std::string key = report_key(report);
  for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ReportParse parse = parse_report_query(compose_report_query(report, key));
  ASSERT_EQ(parse.error, ReportError::None);
  EXPECT_EQ(parse.report.mac, "001A2B3C4D5E");
}

TEST(ReportFields, RefusesMalformedReports) {
  std::string good = query_of(sample());
  auto with_key = [](BoxReport report) { return query_of(report); };
  BoxReport empty_user = sample(), empty_password = sample(), group_zero = sample(), negative_group = sample();
  empty_user.user = "";
  empty_password.password = "";
  group_zero.group = 0;
  // Every structural fault is Malformed. "mac=001A2B3C4D5E&" is 17 characters, so good.substr(17)
  // starts at "user=" behind a ten-digit MAC. Malformed also covers an uptime too large to fit and
  // a NUL byte inside the query. Only a key that does not fit the fields, such as one computed for
  // uptime 86461 sent with uptime 86462, is BadKey.
  struct Case {
    std::string query;
    ReportError error;
  } cases[] = {
      {"", ReportError::Malformed},
      {good.substr(1), ReportError::Malformed},                       // no "mac="
      {"mac=001A2B3C4D&" + good.substr(17), ReportError::Malformed},  // short MAC
      {good.substr(0, good.size() - 1), ReportError::Malformed},      // 7-digit key
      {good.substr(0, good.find("&key=")), ReportError::Malformed},   // no key
      {std::string(good).replace(good.find("&des="), 5, "&dex="), ReportError::Malformed},
      {std::string(good).replace(good.find("uptime=86461"), 12, "uptime=x"), ReportError::Malformed},
      {std::string(good).replace(good.find("uptime=86461"), 12, "uptime=99999999999"), ReportError::Malformed},
      {std::string(good).insert(20, 1, '\0'), ReportError::Malformed},
      {with_key(empty_user), ReportError::Malformed},
      {with_key(empty_password), ReportError::Malformed},
      {with_key(group_zero), ReportError::Malformed},
      {std::string(good).replace(good.find("uptime=86461"), 12, "uptime=86462"), ReportError::BadKey},
      {compose_report_query(sample(), "00000000"), ReportError::BadKey},
  };
  for (const Case &c : cases) {
    ReportParse parse = parse_report_query(c.query);
    EXPECT_EQ(parse.error, c.error) << c.query;
    // Each refusal, whatever its kind, must carry a reason.
    EXPECT_FALSE(parse.reason.empty()) << c.query;
  }
  // A negative group is not refused, unlike group 0; it is parsed as -4.
  negative_group.group = -4;
  EXPECT_EQ(parse_report_query(query_of(negative_group)).report.group, -4);
}

}  // namespace
}  // namespace quintara
