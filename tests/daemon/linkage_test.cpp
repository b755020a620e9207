// The daemon must run on the box with nothing but the C library: its dynamic
// section may name libc and the dynamic loader only. As the box gets it,
// installed and stripped from the PowerPC build, it must fit the box's flash.
#include <elf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_text.h"

namespace {

TEST(DaemonBinary, NeedsOnlyTheCLibrary)
{
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "the sanitizer build links the sanitizer run-time libraries by design";
#endif
	kit::ChildOptions readelf;
	readelf.argv = {"readelf", "-d", DAEMON_BINARY};
	readelf.stderrToStdout = true;
	kit::CommandResult section = kit::runCommand(readelf);
	const std::string &dynamic = section.out;
	ASSERT_EQ(section.status, 0) << dynamic;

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

TEST(DaemonBinary, InstalledForTheBoxFitsIn24KiB)
{
	std::string elf = kit::readFile(DAEMON_BINARY);
	ASSERT_GE(elf.size(), sizeof(Elf32_Ehdr));
	// 32-bit big-endian PowerPC: e_machine is the big-endian half-word at 18.
	bool box = elf[EI_CLASS] == ELFCLASS32 && elf[EI_DATA] == ELFDATA2MSB &&
		   ((unsigned char)elf[18] << 8 | (unsigned char)elf[19]) == EM_PPC;
	if (!box)
		GTEST_SKIP() << "the size is the box build's: scripts/test-ppc runs this on the PowerPC "
				"daemon that cmake --install --strip gives";
	EXPECT_LE(elf.size(), 24u * 1024);
	kit::CommandResult sections = kit::runCommand({"readelf", "-S", DAEMON_BINARY});
	ASSERT_EQ(sections.status, 0) << sections.err;
	EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << "not stripped";
}

} // namespace
