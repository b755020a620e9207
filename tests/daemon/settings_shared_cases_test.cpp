// The settings lines that every reader in the system must decide alike (the
// table the viewer's tests use too), through the daemon's line splitter.
#include <gtest/gtest.h>

#include <string>

#include "settings_text.h"
#include "support/settings_cases.h"

TEST(SharedSettingsLines, DecidedAsEveryReaderMust)
{
	for (const auto &c : settings_cases::lines) {
		std::string line = c.line;
		char *value = nullptr;
		settings_keyword keyword = settings_split_line(&line[0], &value);
		EXPECT_STREQ(settings_keyword_name(keyword), c.keyword) << c.line;
		if (keyword != SETTINGS_NONE) {
			ASSERT_NE(value, nullptr) << c.line;
			EXPECT_STREQ(value, c.value) << c.line;
		}
	}
}
