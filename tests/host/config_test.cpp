// The configuration store: missing keys, and values that outlive the store.
#include <gtest/gtest.h>

#include "host/econfig.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace {

// Members are built in the order they are declared, so dir must stay above path, which is computed
// from it; each test gets a fresh scratch directory, and the folder named in path does not exist
// until the store writes.
class ConfigStore : public ::testing::Test {
protected:
    kit::ScratchDir dir;
    std::string path = dir.file("sub/host.conf");  // the store makes its folder
};

// getKey answers -1 and leaves the output alone both for a key never set and for a key that holds
// text, so a caller can preload a default and keep it on either failure.
TEST_F(ConfigStore, MissingKeyLeavesTheIntegerUnchanged)
{
    eConfig store(path);
    int value = 1234;
    EXPECT_EQ(store.getKey("/extras/uptime/last_top", value), -1);
    EXPECT_EQ(value, 1234);
    store.setKey("/extras/uptime/name", eString("text"));
    EXPECT_EQ(store.getKey("/extras/uptime/name", value), -1);  // a text is no integer
    EXPECT_EQ(value, 1234);
}

// The inner block destroys the first store before the second opens the same file, so every value
// read back must have reached the file by then; when a key is set twice, only the later value is
// read back.
TEST_F(ConfigStore, SetKeySurvivesARestartOfTheStore)
{
    {
        eConfig store(path);
        EXPECT_EQ(store.setKey("/extras/uptime/last_top", 50), 0);
        EXPECT_EQ(store.setKey("/extras/uptime/last_group_id", -3), 0);
        EXPECT_EQ(store.setKey("/extras/uptime/last_top", 70), 0);  // the later value wins
        // The newline and backslash test a value that a file of one entry per line must carry
        // without splitting the entry.
        EXPECT_EQ(store.setKey("/text", eString("two\nlines \\ ok")), 0);
    }
    eConfig again(path);
    int top = 0, group = 0;
    eString text;
    EXPECT_EQ(again.getKey("/extras/uptime/last_top", top), 0);
    EXPECT_EQ(again.getKey("/extras/uptime/last_group_id", group), 0);
    EXPECT_EQ(again.getKey("/text", text), 0);
    EXPECT_EQ(top, 70);
    EXPECT_EQ(group, -3);
    EXPECT_EQ(text, "two\nlines \\ ok");
}

// reopenInstance reads QUINTARA_CONFIG afresh; ScopedEnv restores the variable when the block
// ends, and the last reopenInstance then points the singleton away from this scratch file, so
// later tests do not write into it.
TEST_F(ConfigStore, SingleInstanceUsesTheFileTheEnvironmentNames)
{
    {
        kit::ScopedEnv store("QUINTARA_CONFIG", path);
        eConfig::reopenInstance();
        EXPECT_EQ(eConfig::getInstance()->getPath(), path);
        eConfig::getInstance()->setKey("/extras/uptime/last_top", 30);
        eConfig::reopenInstance();  // as at the next start of the host
        int top = 0;
        EXPECT_EQ(eConfig::getInstance()->getKey("/extras/uptime/last_top", top), 0);
        EXPECT_EQ(top, 30);
    }
    eConfig::reopenInstance();
}

TEST_F(ConfigStore, DamagedLinesAreSkipped)
{
    // Each entry is a type letter, a key and a value. An unknown line, an integer with trailing
    // characters, and 99999999999, which is above 2147483647 and does not fit an int, each make
    // getKey answer -1, while the good lines around them still load.
    dir.write("sub/host.conf", "garbage\ni /a 12x\ni /b 7\ns /c hello\ni /d 99999999999\n");
    eConfig store(path);
    int a = -1, b = -1, d = -1;
    eString c;
    EXPECT_EQ(store.getKey("/a", a), -1);
    EXPECT_EQ(store.getKey("/b", b), 0);
    EXPECT_EQ(store.getKey("/c", c), 0);
    EXPECT_EQ(store.getKey("/d", d), -1);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(c, "hello");
}

}  // namespace
