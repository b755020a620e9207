// The viewer's settings reader: the line rules shared with the daemon's reader,
// then the file handling of its own (two fixed paths, 255-character pieces).
#include <gtest/gtest.h>

#include <cstdio>

#include "settings_line.h"
#include "support/output_capture.h"
#include "support/settings_cases.h"
#include "window_fixture.h"

// For each shared case, the returned keyword's name must match. The value changes only when that
// name is non-empty; otherwise it stays "untouched".
TEST(SettingsLine, DecidesEverySharedCase)
{
    for (const auto &c : settings_cases::lines) {
        eString value = "untouched";
        settingsKeyword keyword = decideSettingsLine(c.line, value);
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        EXPECT_STREQ(settingsKeywordName(keyword), c.keyword);
        EXPECT_EQ(value, *c.keyword ? eString(c.value) : eString("untouched"));
    }
}

// MORVO_ON gives keyword none here, whatever its value.
TEST(SettingsLine, SwitchLineDecidesNothingInTheViewer)
{
    for (const char *line : {"MORVO_ON=0\n", "MORVO_ON=1\n", "MORVO_ON=off\n"}) {
        eString value;
        EXPECT_EQ(decideSettingsLine(line, value), settingsKeyword::none) << line;
    }
}

class SettingsFileTest : public WindowTest {
protected:
    // Reads the files again into a window whose two fields were emptied.
    int reread()
    {
        // Both fields are emptied first, so the checks see only what this read stored.
        window->username.clear();
        window->servername.clear();
        return window->readConfFile();
    }
};

TEST_F(SettingsFileTest, TakesUserAndServerLaterLinesWinOthersIgnored)
{
    open();
    const std::string longValue(400, 'v');
    scratch->write("etc/morvo.conf",
                   "USERNAME=first\n"
                   "GROUPID=12\nPASSNAME=secret\nDESCRIPTION=box\nMORVO_ON=0\n"
                   "SERVERNAME=http://one\n"
                   "USERNAME = second\r\n"
                   "#SERVERNAME=http://two=ignored\n"
                   "USERNAME=\n"
                   "GROUPID_USERNAME=third\n");
    EXPECT_EQ(reread(), 1);
    // "USERNAME = second" keeps the space after '=' and drops the "\r\n". The later "USERNAME="
    // with nothing after it does not overwrite the value, and GROUPID_USERNAME does not count as
    // USERNAME.
    EXPECT_EQ(window->username, " second");
    EXPECT_EQ(window->servername, "http://two");
}

TEST_F(SettingsFileTest, LongLinesArriveInPiecesOf255)
{
    open();
    // The first piece holds the key and 246 characters of the value; the rest of
    // the line is a piece of its own without a keyword.
    scratch->write("etc/morvo.conf",
                   "USERNAME=" + std::string(300, 'a') + "\n" + std::string(255, 'x') + "SERVERNAME=http://tail\n");
    EXPECT_EQ(reread(), 1);
    // "USERNAME=" is 9 characters, and 9 + 246 = 255 makes the first piece. The remaining 54 a's
    // form their own piece. The 255 x's fill a piece, so SERVERNAME starts the next piece and is
    // found.
    EXPECT_EQ(window->username, std::string(246, 'a'));
    EXPECT_EQ(window->servername, "http://tail");
}

// A 207-character value fits in one piece and is stored whole.
TEST_F(SettingsFileTest, ValuesOfAnyLengthWithinAPiece)
{
    open();
    const std::string server = "http://" + std::string(200, 's');
    scratch->write("etc/morvo.conf", "SERVERNAME=" + server + "\n");
    EXPECT_EQ(reread(), 1);
    EXPECT_EQ(window->servername, server);
}

// Once the first path opens, the second is not read, so its USERNAME never arrives.
TEST_F(SettingsFileTest, SecondPathOnlyWhenTheFirstDoesNotOpen)
{
    open();
    scratch->write("etc/morvo.conf", "SERVERNAME=http://first\n");
    scratch->write("var/etc/morvo.conf", "USERNAME=second\nSERVERNAME=http://second\n");
    EXPECT_EQ(reread(), 1);
    EXPECT_EQ(window->username, "");
    EXPECT_EQ(window->servername, "http://first");

    // Without the first file, the same read falls back to the second path.
    std::remove("etc/morvo.conf");
    EXPECT_EQ(reread(), 1);
    EXPECT_EQ(window->username, "second");
    EXPECT_EQ(window->servername, "http://second");
}

TEST_F(SettingsFileTest, NeitherPathGivesZeroAndTheDebugLine)
{
    open();
    std::remove("etc/morvo.conf");
    // With QUINTARA_DEBUG set to 1, a failed read prints its debug line on stderr, which is
    // captured for the check.
    kit::ScopedEnv debugLines("QUINTARA_DEBUG", "1");
    kit::StderrCapture capture;
    int result = reread();
    std::string debug = capture.text();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(debug, "ERROR Could not open configuration file\n");
    EXPECT_EQ(window->username, "");
    EXPECT_EQ(window->servername, "");
}
