// The scratch folder: files in it, the working directory while entered, and
// nothing left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_text.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ScratchDir, HoldsFilesWhileItLivesAndLeavesNothing)
{
    std::string before = fs::current_path().string();
    std::string path;
    {
        kit::ScratchDir dir;
        path = dir.path();
        EXPECT_EQ(dir.write("a/b/settings.conf", "X=1\n"), path + "/a/b/settings.conf");
        EXPECT_EQ(dir.read("a/b/settings.conf"), "X=1\n");
        kit::writeFile(dir.file("a/b/settings.conf"), "X=2\n");  // replaced whole
        EXPECT_EQ(kit::readFile(path + "/a/b/settings.conf"), "X=2\n");
        dir.enter();
        EXPECT_EQ(fs::current_path().string(), path);
        EXPECT_EQ(kit::readFile("a/b/settings.conf"), "X=2\n");
        kit::ScratchDir inside(path + "/nested");  // under a folder of one's choice
        EXPECT_EQ(fs::path(inside.path()).parent_path().string(), path + "/nested");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::current_path().string(), before);
}

}  // namespace
