// kit_namespace_setup: the first program run in the namespaces a test makes.
// It brings up the network and lays the test's files over their paths, then
// runs the test's command in its place (same process, so the command is the
// namespace's first process).
//
//   kit_namespace_setup [--loopback] [--veth NAME MAC IPV4|-] [--work DIR]
//                       [--file PATH TEXT]... [--hide PATH]... --exec PROGRAM -- ARGV...
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/file_overlay.h"
#include "support/net_namespace.h"

namespace {

const int exitSetUpFailed = 125;
const int exitCannotRun = 127;

int fail(const std::string &why)
{
    std::fprintf(stderr, "kit_namespace_setup: %s\n", why.c_str());
    return exitSetUpFailed;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string workDir, program, why;
    std::vector<kit::FileOverlay> files;
    int i = 1;
    auto has = [&](int count) { return i + count < argc; };
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string option = argv[i];
        if (option == "--loopback") {
            why = kit::bringUpLoopback();
        } else if (option == "--veth" && has(3)) {
            std::string address = argv[i + 3];
            why = kit::addVeth(argv[i + 1], argv[i + 2], address == "-" ? "" : address);
            i += 3;
        } else if (option == "--work" && has(1)) {
            workDir = argv[++i];
        } else if (option == "--file" && has(2)) {
            files.push_back({argv[i + 1], std::string(argv[i + 2])});
            i += 2;
        } else if (option == "--hide" && has(1)) {
            files.push_back({argv[++i], std::nullopt});
        } else if (option == "--exec" && has(1)) {
            program = argv[++i];
        } else {
            return fail("unknown or incomplete option " + option);
        }
        if (!why.empty())
            return fail(why);
    }
    if (program.empty() || i + 1 >= argc)
        return fail("no command after --exec PROGRAM --");
    if (!files.empty()) {
        why = workDir.empty() ? "--file and --hide need --work" : kit::overlayFiles(workDir, files);
        if (!why.empty())
            return fail(why);
    }
    execvp(program.c_str(), argv + i + 1);
    std::fprintf(stderr, "kit_namespace_setup: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return exitCannotRun;
}
