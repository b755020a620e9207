// The settings file reader, the command-line options, their precedence and
// the validation, run in-process on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "build_config.h"
#include "log.h"
#include "settings.h"
#include "support/output_capture.h"
#include "support/scratch_dir.h"

namespace {

// Each test starts from the defaults because the settings, debug_level and settings_path are
// globals left changed by the test before.
class SettingsTest : public ::testing::Test {
protected:
	void SetUp() override { settings_set_defaults(); }
	std::string write_file(const std::string &content)
	{
		// A counter in the name gives every file of a test its own path, so loops never rewrite a
		// file still in use.
		return dir_.write("settings" + std::to_string(++files_) + ".conf", content);
	}
	// Runs the options as the program would get them after its name.
	int read_options(std::vector<std::string> args)
	{
		// The option reader skips argv[0] as the program name, so a placeholder is put first.
		args.insert(args.begin(), "daemon");
		std::vector<char *> argv;
		for (std::string &a : args)
			argv.push_back(&a[0]);
		argv.push_back(nullptr);
		// getopt keeps its place in optind between calls; tests call this many times, and without
		// the reset a later call would start after the earlier options.
		optind = 0; // glibc: start a fresh scan
		return settings_read_options((int)args.size(), argv.data());
	}

	kit::ScratchDir dir_;
	int files_ = 0;
};

// The five settings a test checks after reading a file or options.
struct Expected {
	const char *username;
	const char *password;
	int groupid;
	int interval;
	const char *description;
};

void expect_settings(const Expected &e, const std::string &where)
{
	EXPECT_STREQ(settings.username, e.username) << where;
	EXPECT_STREQ(settings.password, e.password) << where;
	EXPECT_EQ(settings.groupid, e.groupid) << where;
	EXPECT_EQ(settings.interval, e.interval) << where;
	EXPECT_STREQ(settings.description, e.description) << where;
}

TEST_F(SettingsTest, DefaultsBeforeAnySource)
{
	// The defaults: no user, password or group, 600 seconds (10 minutes) and the description
	// "none".
	expect_settings({"", "", 0, 600, "none"}, "defaults");
	EXPECT_STREQ(settings.servername, MORVO_SERVER_URL);
	EXPECT_STREQ(settings_path, "");
	EXPECT_EQ(debug_level, 1);
}

struct FileCase {
	const char *content;
	Expected expected;
};

TEST_F(SettingsTest, FileLinesTakeEffectInOrder)
{
	// INTERVAL is in minutes (20 gives 1200 seconds), numbers keep their leading digits ("12abc"
	// gives 12, "abc" gives 0), a value stops at '=', and text is cut to 29 characters before the
	// description is cleaned: 28 'a' and six '{' keep 28 'a' and one '{', and that '{' stays
	// because it is last.
	const FileCase cases[] = {
		{"USERNAME=bob\nPASSNAME=pw\nGROUPID=3\nINTERVAL=20\nDESCRIPTION=den\n", {"bob", "pw", 3, 1200, "den"}},
		{"USERNAME=bob\r\nPASSNAME=pw\r\nGROUPID=3\r\nINTERVAL=20\r\nDESCRIPTION=den\r\n",
		 {"bob", "pw", 3, 1200, "den"}},
		{"USERNAME=first\nUSERNAME=second\n", {"second", "", 0, 600, "none"}},
		{"USERNAME_GROUPID=7\n", {"", "", 7, 600, "none"}},
		{"USERNAME = bob\nPASSNAME=a=b\n", {" bob", "a", 0, 600, "none"}},
		{"#USERNAME=x\n# GROUPID: your group\nnonsense\n=\n\nUSERNAME=\n", {"x", "", 0, 600, "none"}},
		{"INTERVAL=5\nGROUPID=12abc\n", {"", "", 12, 300, "none"}},
		{"INTERVAL=abc\nGROUPID=x\n", {"", "", 0, 0, "none"}},
		{"DESCRIPTION=box{1}\n", {"", "", 0, 600, "box_1}"}},
		{"USERNAME=uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu\n",
		 {"uuuuuuuuuuuuuuuuuuuuuuuuuuuuu", "", 0, 600, "none"}},
		{"DESCRIPTION=aaaaaaaaaaaaaaaaaaaaaaaaaaaa{{{{{{\n", {"", "", 0, 600, "aaaaaaaaaaaaaaaaaaaaaaaaaaaa{"}},
		{"USERNAME=bob", {"bob", "", 0, 600, "none"}}, // no line end at all
	};
	for (const FileCase &c : cases) {
		settings_set_defaults();
		kit::StdoutCapture capture;
		// Reading a file to its end returns 1 and logs nothing.
		EXPECT_EQ(read_conf_file(write_file(c.content).c_str()), 1) << c.content;
		expect_settings(c.expected, c.content);
		EXPECT_EQ(capture.text(), "") << c.content;
	}
}

TEST_F(SettingsTest, LongValuesAreCutToTheirFields)
{
	std::string server = "http://" + std::string(120, 's') + ".example";
	ASSERT_EQ(read_conf_file(write_file("SERVERNAME=" + server + "\n").c_str()), 1);
	// The server name keeps its first 99 characters.
	EXPECT_EQ(std::string(settings.servername), server.substr(0, 99));
}

TEST_F(SettingsTest, LinesLongerThan499CharactersGoOnAsLinesOfTheirOwn)
{
	// 499 characters are read at a time: the USERNAME text after them is
	// read as a line of its own.
	std::string first = "DESCRIPTION=" + std::string(499 - 12, 'd');
	// "DESCRIPTION=" is 12 characters, so the line is exactly 499 characters before
	// "USERNAME=tail".
	ASSERT_EQ(first.size(), 499u);
	ASSERT_EQ(read_conf_file(write_file(first + "USERNAME=tail\n").c_str()), 1);
	EXPECT_STREQ(settings.username, "tail");
	// The 487 'd' characters are cut to the description's 29.
	EXPECT_EQ(std::string(settings.description), std::string(29, 'd'));
}

struct SwitchCase {
	const char *content;
	int result;
	const char *username; // lines before a stop count, lines after it do not
};

TEST_F(SettingsTest, MorvoOnStopsOnlyOnALeadingZero)
{
	// Reading stops, returning 0, only when the MORVO_ON value begins with '0'; with "MORVO_ON =
	// 0" the value is " 0", which begins with a space.
	const SwitchCase cases[] = {
		{"USERNAME=a\nMORVO_ON=0\nUSERNAME=b\n", 0, "a"},
		{"USERNAME=a\nMORVO_ON=00\nUSERNAME=b\n", 0, "a"},
		{"USERNAME=a\nMORVO_ON=0ff\nUSERNAME=b\n", 0, "a"},
		{"USERNAME=a\r\nMORVO_ON=0\r\nUSERNAME=b\r\n", 0, "a"},
		{"USERNAME=a\nMORVO_ON = 0\nUSERNAME=b\n", 1, "b"},
		{"USERNAME=a\nMORVO_ON=1\nUSERNAME=b\n", 1, "b"},
		{"USERNAME=a\nMORVO_ON=off\nUSERNAME=b\n", 1, "b"},
		{"USERNAME=a\nMORVO_ON=\nUSERNAME=b\n", 1, "b"},
	};
	for (const SwitchCase &c : cases) {
		settings_set_defaults();
		std::string path = write_file(c.content);
		kit::StdoutCapture capture;
		EXPECT_EQ(read_conf_file(path.c_str()), c.result) << c.content;
		EXPECT_STREQ(settings.username, c.username) << c.content;
		// Only a stop writes a line, naming the file it came from.
		EXPECT_EQ(capture.text(), c.result ? "" : "[morvo] stopped from " + path + "\n") << c.content;
	}
}

TEST_F(SettingsTest, DebugModeZeroSilencesALaterStop)
{
	// DEBUGMODE=0 takes effect as its line is read, before the stop line, so the stop message is
	// not written.
	std::string path = write_file("DEBUGMODE=0\nMORVO_ON=0\n");
	kit::StdoutCapture capture;
	EXPECT_EQ(read_conf_file(path.c_str()), 0);
	EXPECT_EQ(debug_level, 0);
	EXPECT_EQ(capture.text(), "");
}

TEST_F(SettingsTest, OnlyARegularFileIsRead)
{
	// A directory read as an empty file and a device could hold the daemon
	// for ever: both are refused like a file that does not open, and a pipe
	// without a writer is refused without waiting for one.
	std::string pipe = dir_.file("pipe.conf");
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	// A missing file, a directory, two devices and a pipe without a writer: each must fail the
	// same way.
	const std::string paths[] = {dir_.file("missing.conf"), dir_.path(), "/dev/zero", "/dev/null", pipe};
	for (const std::string &path : paths) {
		kit::StdoutCapture capture;
		EXPECT_EQ(read_conf_file(path.c_str()), 0) << path;
		EXPECT_EQ(capture.text(), "[morvo] ERROR open File=" + path + "\n");
	}
}

TEST_F(SettingsTest, ReadingStopsAtTheBound)
{
	// The last line within the bound still counts; the stop after it is
	// never read.
	std::string head = "USERNAME=early\n", last = "PASSNAME=last\n";
	// Newlines pad the file to exactly SETTINGS_FILE_MAX bytes; they are empty lines and change
	// nothing.
	std::string content = head + std::string(SETTINGS_FILE_MAX - head.size() - last.size(), '\n') + last;
	ASSERT_EQ(content.size(), (size_t)SETTINGS_FILE_MAX);
	// Everything past the bound, including a stop, must be ignored: the result stays 1 and the
	// user stays "early".
	content += "USERNAME=late\nMORVO_ON=0\n";
	EXPECT_EQ(read_conf_file(write_file(content).c_str()), 1);
	EXPECT_STREQ(settings.username, "early");
	EXPECT_STREQ(settings.password, "last");
}

struct OptionsCase {
	std::vector<std::string> args;
	int result;
	Expected expected;
};

TEST_F(SettingsTest, OptionsTakeEffectOneByOne)
{
	// -i is in minutes (1 gives 60), a later option replaces an earlier one, unknown options,
	// stray words and a missing argument do not stop the reading, and -h returns 0 at once:
	// options before it count, "-u late" after it does not.
	const OptionsCase cases[] = {
		{{"-u", "bob", "-p", "pw", "-g", "3"}, 1, {"bob", "pw", 3, 600, "none"}},
		{{"-ubob", "-ppw", "-g3", "-i20"}, 1, {"bob", "pw", 3, 1200, "none"}},
		{{"-u", "a", "-u", "b"}, 1, {"b", "", 0, 600, "none"}},
		{{"-i", "1"}, 1, {"", "", 0, 60, "none"}},
		{{"-i", "0"}, 1, {"", "", 0, 0, "none"}},
		{{"-D", ""}, 1, {"", "", 0, 600, ""}},
		{{"-D", "box{1}"}, 1, {"", "", 0, 600, "box_1}"}},
		{{"-n", "anything", "-u", "x"}, 1, {"x", "", 0, 600, "none"}},
		{{"stray", "-u", "x"}, 1, {"x", "", 0, 600, "none"}},
		{{"-q", "-u", "x", "-g"}, 1, {"x", "", 0, 600, "none"}}, // getopt complains, we go on
		{{"-u", std::string(40, 'n')}, 1, {"nnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "", 0, 600, "none"}},
		{{"-i", "20", "-h", "-u", "late"}, 0, {"", "", 0, 1200, "none"}}, // -h ends at once
	};
	for (const OptionsCase &c : cases) {
		settings_set_defaults();
		std::string where;
		// Joins the arguments into one text, shown when a check fails.
		for (const std::string &a : c.args)
			where += a + " ";
		EXPECT_EQ(read_options(c.args), c.result) << where;
		expect_settings(c.expected, where);
	}
}

TEST_F(SettingsTest, OptionsForServerLevelAndFile)
{
	// -C only records the path in settings_path; no file is read here.
	EXPECT_EQ(read_options({"-s", "http://stats.example:81", "-d", "2", "-C", "/x/y.conf"}), 1);
	EXPECT_STREQ(settings.servername, "http://stats.example:81");
	EXPECT_EQ(debug_level, 2);
	EXPECT_STREQ(settings_path, "/x/y.conf");
}

// Options are read first and the file after: file lines replace option values, and what the file
// lacks keeps the option's value.
TEST_F(SettingsTest, FileOverridesOptionsAndKeepsWhatItLacks)
{
	std::string path = write_file("USERNAME=fileuser\nGROUPID=9\n");
	ASSERT_EQ(read_options({"-u", "optuser", "-p", "optpass", "-g", "2", "-C", path}), 1);
	ASSERT_EQ(read_conf_file(settings_path), 1);
	expect_settings({"fileuser", "optpass", 9, 600, "none"}, "options then file");
}

struct ValidationCase {
	std::vector<std::string> args;
	const char *log;
};

TEST_F(SettingsTest, ValidationNamesEveryMissingSettingInOrder)
{
	// Interval 0, an empty server and a group that reads as 0 ("x") all count as missing, and the
	// messages come in the order Interval, Username, Password, GroupID, Uptime Server.
	const ValidationCase cases[] = {
		{{"-u", "a", "-p", "b", "-g", "1"}, ""},
		{{"-p", "b"}, "[morvo] ERROR Username not found\n[morvo] ERROR GroupID not found\n"},
		{{"-i", "0", "-u", "a", "-p", "b", "-g", "1"}, "[morvo] ERROR Interval not found\n"},
		{{"-i", "0", "-s", ""},
		 "[morvo] ERROR Interval not found\n[morvo] ERROR Username not found\n"
		 "[morvo] ERROR Password not found\n[morvo] ERROR GroupID not found\n"
		 "[morvo] ERROR Uptime Server not found\n"},
		{{"-u", "a", "-p", "b", "-g", "x"}, "[morvo] ERROR GroupID not found\n"},
	};
	for (const ValidationCase &c : cases) {
		settings_set_defaults();
		// The options are read outside the capture so that only the validation messages are
		// compared.
		read_options(c.args);
		kit::StdoutCapture capture;
		// settings_validate returns 1 only when nothing is missing, that is when no message is
		// expected.
		EXPECT_EQ(settings_validate(), c.log[0] == '\0' ? 1 : 0) << c.log;
		EXPECT_EQ(capture.text(), c.log);
	}
}

TEST_F(SettingsTest, LogShowsDescriptionOnlyWhenSet)
{
	read_options({"-u", "bob", "-p", "pw", "-g", "3", "-D", "den"});
	{
		kit::StdoutCapture capture;
		settings_log();
		// The interval is shown in seconds: 600sec.
		EXPECT_EQ(capture.text(),
			  "[morvo] Username='bob'\n[morvo] Password='pw'\n[morvo] GroupID=3\n"
			  "[morvo] Uptime Server='" MORVO_SERVER_URL
			  "'\n"
			  "[morvo] Interval=600sec\n[morvo] Description='den'\n");
	}
	// With the description emptied, the same log must leave out the Description line.
	settings.description[0] = '\0';
	kit::StdoutCapture capture;
	settings_log();
	EXPECT_EQ(capture.text().find("Description"), std::string::npos);
}

} // namespace
