// The check key and the report's query: exact texts for known settings.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "base64.h"
#include "report.h"
#include "settings.h"
#include "text.h"

namespace {

// Fixes the MAC and the system identity before each test so that whole query texts can be compared
// exactly; settings_set_defaults first resets every other setting.
class ReportTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		settings_set_defaults();
		text_copy(settings.mac, sizeof settings.mac, "001A2B3C4D5E");
		text_copy(report_identity.name, sizeof report_identity.name, "Linux");
		text_copy(report_identity.release, sizeof report_identity.release, "2.6.9");
	}
};

// One username, password and uptime and the key make_key must write for them.
struct KeyCase {
	const char *username;
	const char *password;
	long uptime;
	const char *key;
};

TEST_F(ReportTest, KeyIsTheCrcOfUserPasswordAndUptimeInUpperCaseHex)
{
	const KeyCase cases[] = {
		{"bob", "secret", 12345, "CE9DFE61"},
		{"user67", "pw", 100, "00CD75AF"}, // leading zeros are kept
		{"a&b=c", "p=w", 3600, "D69AC7B9"},
		{"", "", 0, "F4DBDF21"}, // the CRC of "0"
	};
	for (const KeyCase &c : cases) {
		// make_key writes its result into the global settings.key rather than returning it, so
		// each case is read back from there.
		make_key(c.username, c.password, c.uptime);
		EXPECT_STREQ(settings.key, c.key) << c.username;
	}
}

TEST_F(ReportTest, QueryCarriesTheValuesUnescaped)
{
	text_copy(settings.username, sizeof settings.username, "a&b=c");
	text_copy(settings.password, sizeof settings.password, "p=w");
	settings.groupid = 42;
	// The key must be made before the query is composed: the query's key field shows settings.key
	// as it stands, as the last test checks.
	make_key(settings.username, settings.password, 3600);
	char query[REPORT_QUERY_SIZE];
	report_compose_query(query, 3600);
	EXPECT_STREQ(query,
		     "mac=001A2B3C4D5E&user=a&b=c&pass=p=w&group=42&uptime=3600"
		     "&sys=Linux-2.6.9&des=none&key=D69AC7B9");
}

TEST_F(ReportTest, EmptyDescriptionGivesAnEmptyField)
{
	text_copy(settings.username, sizeof settings.username, "bob");
	text_copy(settings.password, sizeof settings.password, "secret");
	// An empty description is sent as "des=", while the default description would send "des=none".
	settings.description[0] = '\0';
	settings.groupid = 1;
	make_key(settings.username, settings.password, 12345);
	char query[REPORT_QUERY_SIZE];
	report_compose_query(query, 12345);
	EXPECT_STREQ(query,
		     "mac=001A2B3C4D5E&user=bob&pass=secret&group=1&uptime=12345"
		     "&sys=Linux-2.6.9&des=&key=CE9DFE61");
}

// Every field at its longest: 29 characters each for user, pass and des, 11 for "-2147483648", 10
// for the uptime, 64 + 1 + 64 for sys and 8 for the key, plus the names and separators, give 303
// characters.
TEST_F(ReportTest, LongestQueryIsNeverCut)
{
	text_copy(settings.username, sizeof settings.username, std::string(29, 'u').c_str());
	text_copy(settings.password, sizeof settings.password, std::string(29, 'p').c_str());
	text_copy(settings.description, sizeof settings.description, std::string(29, 'd').c_str());
	settings.groupid = INT_MIN;
	text_copy(report_identity.name, sizeof report_identity.name, std::string(64, 'n').c_str());
	text_copy(report_identity.release, sizeof report_identity.release, std::string(64, 'r').c_str());
	make_key(settings.username, settings.password, 2147483647L);
	char query[REPORT_QUERY_SIZE];
	report_compose_query(query, 2147483647L);
	ASSERT_EQ(strlen(query), 303u);
	// The last 13 characters are "&key=" (5) and the eight hex digits of the key.
	EXPECT_EQ(std::string(query).substr(303 - 13), std::string("&key=") + settings.key);

	char encoded[REPORT_ENCODED_SIZE];
	// Base64 turns each 3 bytes into 4 characters: 303 bytes are 101 groups, so 404 characters.
	encode_base64(query, encoded);
	EXPECT_EQ(strlen(encoded), 404u);
}

} // namespace
