// The log function and the usage text.
#include <gtest/gtest.h>

#include <string>

#include "build_config.h"
#include "log.h"
#include "settings.h"
#include "support/output_capture.h"
#include "usage.h"

namespace {

// One debug level and the exact stdout text debug_log must write at it; an empty text means no
// line is written.
struct LevelCase {
	int level;
	const char *out;
};

TEST(Log, LevelDecidesWhetherALineIsWritten)
{
	const LevelCase cases[] = {
		{0, ""}, {1, "[morvo] x=5 %d\n"}, {-3, "[morvo] x=5 %d\n"}, // a negative level counts as 1
	};
	for (const LevelCase &c : cases) {
		// debug_level is a global shared by every test in the process, so the loop sets it for
		// each case and the test puts back 1 afterwards.
		debug_level = c.level;
		kit::StdoutCapture capture;
		// The "%d" is passed as an argument, not in the format, so it must appear as is: the
		// expected line is "x=5 %d", not expanded a second time.
		debug_log("[morvo] x=%d %s", 5, "%d");
		EXPECT_EQ(capture.text(), c.out) << c.level;
	}
	debug_level = 1;
}

TEST(Log, LongLinesAreCutAt1023Characters)
{
	debug_level = 1;
	std::string text(2000, 'L');
	kit::StdoutCapture capture;
	debug_log("%s", text.c_str());
	// 2000 'L' characters come out as exactly 1023 of them followed by the newline.
	EXPECT_EQ(capture.text(), std::string(1023, 'L') + "\n");
}

TEST(Usage, TextShowsBuiltInServerAndCurrentInterval)
{
	settings_set_defaults();
	// The interval is kept in seconds and printed in minutes: 1200 / 60 gives "default=20" in the
	// expected text.
	settings.interval = 1200;
	kit::StdoutCapture capture;
	debug_level = 0; // the usage text does not depend on the level
	print_usage();
	debug_level = 1;
	EXPECT_EQ(capture.text(),
		  "\nUsage: morvo [OPTION]...\n"
		  "\t -u (username)\n"
		  "\t -p (password)\n"
		  "\t -g (groupID)\n"
		  "\t -s (uptime server, default=" MORVO_SERVER_URL
		  ")\n"
		  "\t -i (interval in min, default=20)\n"
		  "\t -d (debuglevel 0=none, 1=console, 2=console+syslog, default=1)\n"
		  "\t -C (configuration file, default=/etc/morvo.conf)\n"
		  "\t -D (description, default=none)\n"
		  "\n");
}

} // namespace
