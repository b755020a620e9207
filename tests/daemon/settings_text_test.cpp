// Tables for the settings file's line rules: tokens, keywords and their
// order, minutes and the description's character replacement.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "settings_text.h"

namespace {

// A line, the keyword it must be decided as, and its value.
struct LineCase {
	const char *line;
	settings_keyword keyword;
	const char *value; // only when keyword is not SETTINGS_NONE
};

TEST(SettingsLine, SplitsAndMatchesKeywords)
{
	// Runs of '=' count as one separator, a value ends at '=', CR or LF, a line with no value
	// gives SETTINGS_NONE, and keywords are found anywhere in the line, checked in the order of
	// the next test.
	const LineCase cases[] = {
		{"USERNAME=bob\n", SETTINGS_USERNAME, "bob"},
		{"USERNAME=bob\r\n", SETTINGS_USERNAME, "bob"},
		{"PASSNAME=a=b\n", SETTINGS_PASSNAME, "a"},         // a value ends at '='
		{"USERNAME = bob\n", SETTINGS_USERNAME, " bob"},    // spaces belong to the value
		{"==USERNAME===bob==\n", SETTINGS_USERNAME, "bob"}, // runs count as one
		{"#USERNAME=x\n", SETTINGS_USERNAME, "x"},          // no comment syntax
		{"MY_GROUPID=5\n", SETTINGS_GROUPID, "5"},
		{"USERNAME_GROUPID=7\n", SETTINGS_GROUPID, "7"}, // GROUPID is tested first
		{"MORVO_ON_USERNAME=0\n", SETTINGS_MORVO_ON, "0"},
		{"INTERVAL=5\r", SETTINGS_INTERVAL, "5"},
		{"DEBUGMODE=\t2\n", SETTINGS_DEBUGMODE, "\t2"},
		{"SERVERNAME=http://s.example/?a=b\n", SETTINGS_SERVERNAME, "http://s.example/?a"},
		{"DESCRIPTION=my box\n", SETTINGS_DESCRIPTION, "my box"},
		{"PASSNAME=x\rUSERNAME=y\n", SETTINGS_PASSNAME, "x"}, // CR splits too
		{"USERNAME=\n", SETTINGS_NONE, nullptr},              // no value
		{"USERNAME\n", SETTINGS_NONE, nullptr},
		{"username=bob\n", SETTINGS_NONE, nullptr}, // keywords are case-sensitive
		{"# USERNAME: the account name\n", SETTINGS_NONE, nullptr},
		{"FOO=bar\n", SETTINGS_NONE, nullptr},
		{"\r\n", SETTINGS_NONE, nullptr},
		{"", SETTINGS_NONE, nullptr},
	};
	for (const LineCase &c : cases) {
		std::string line = c.line;
		char *value = nullptr;
		EXPECT_EQ(settings_split_line(&line[0], &value), c.keyword) << c.line;
		if (c.keyword != SETTINGS_NONE) {
			ASSERT_NE(value, nullptr) << c.line;
			EXPECT_STREQ(value, c.value) << c.line;
		}
	}
}

TEST(SettingsLine, KeywordNamesInTestOrder)
{
	// The name for each keyword value in the order they are tried; SETTINGS_NONE is the count of
	// keywords.
	const char *names[] = {"MORVO_ON", "GROUPID",  "INTERVAL",   "DEBUGMODE",
			       "USERNAME", "PASSNAME", "SERVERNAME", "DESCRIPTION"};
	for (int k = 0; k < SETTINGS_NONE; k++)
		EXPECT_STREQ(settings_keyword_name(static_cast<settings_keyword>(k)), names[k]);
}

struct MinutesCase {
	const char *minutes;
	int seconds;
};

TEST(SettingsLine, MinutesBecomeSecondsWithoutWrapping)
{
	// Minutes are multiplied by 60 and held within int: 35791394 × 60 = 2147483640 still fits,
	// 100000000 × 60 does not and gives INT_MAX; " 20min" skips the space and ignores "min",
	// giving 1200.
	const MinutesCase cases[] = {
		{"5", 300},
		{"1", 60},
		{"10", 600},
		{"0", 0},
		{"-2", -120},
		{"abc", 0},
		{" 20min", 1200},
		{"35791394", 2147483640},
		{"100000000", INT_MAX},
		{"-100000000", INT_MIN},
	};
	for (const MinutesCase &c : cases)
		EXPECT_EQ(settings_minutes_to_seconds(c.minutes), c.seconds) << c.minutes;
}

struct DescriptionCase {
	const char *stored;
	const char *cleaned;
};

TEST(SettingsLine, DescriptionKeepsPlainAsciiAndItsLastCharacter)
{
	// Every byte above 'z', such as '{', '|', '~', DEL and each byte of a UTF-8 character, becomes
	// '_', except the last character, which stays: "box{1}" keeps its '}' and "ab\xff" is
	// unchanged.
	const DescriptionCase cases[] = {
		{"box{1}", "box_1}"},
		{"a~b|c", "a_b_c"},
		{"z{z", "z_z"},
		{"\xc3\xa4x", "__x"},
		{"ab\xff", "ab\xff"},
		{"{", "{"},
		{"", ""},
		{"Plain Box 7, room 2!", "Plain Box 7, room 2!"},
		{"del\x7f"
		 "end",
		 "del_end"},
	};
	for (const DescriptionCase &c : cases) {
		std::string text = c.stored;
		// The description is cleaned in place, so a writable copy is passed.
		settings_clean_description(&text[0]);
		EXPECT_EQ(text, c.cleaned) << c.stored;
	}
}

} // namespace
