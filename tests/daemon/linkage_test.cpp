// The daemon must run on the box with nothing but the C library: its dynamic
// section may name libc and the dynamic loader only.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(DaemonBinary, NeedsOnlyTheCLibrary)
{
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "the sanitizer build links the sanitizer run-time libraries by design";
#endif
	FILE *pipe = popen("readelf -d '" DAEMON_BINARY "' 2>&1", "r");
	ASSERT_NE(pipe, nullptr);
	std::string dynamic;
	char line[512];
	while (fgets(line, sizeof line, pipe) != nullptr)
		dynamic += line;
	ASSERT_EQ(pclose(pipe), 0) << dynamic;

	std::vector<std::string> needed;
	for (size_t at = dynamic.find("(NEEDED)"); at != std::string::npos; at = dynamic.find("(NEEDED)", at + 1)) {
		size_t open = dynamic.find('[', at), close = dynamic.find(']', open);
		needed.push_back(dynamic.substr(open + 1, close - open - 1));
	}
	ASSERT_FALSE(needed.empty()) << dynamic;
	for (const std::string &lib : needed)
		EXPECT_TRUE(lib == "libc.so.6" || lib.rfind("ld-linux", 0) == 0 || lib.rfind("ld.so", 0) == 0 ||
			    lib.rfind("ld64.so", 0) == 0)
			<< "the daemon needs " << lib;
}

} // namespace
