// The runner's command line: what it is asked to run and how to show it.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace runner {

// The runner's own exit values; any other is the plug-in's result.
constexpr int exitUsage = 2;          // a usage or loading error
constexpr int exitScriptEnded = 125;  // the steps ran out while the plug-in still ran

// How the screen is printed at the start and after every step.
enum class PrintMode {
    none,
    texts,   // --print: one line per text, with its place, size and colours
    items,   // --print-all: the same with filled areas, frames and alignment
    layout,  // --print-layout: the texts laid out as lines of characters
};

struct Options {
    std::string keys;        // the steps of every --keys, one line each
    std::string scriptFile;  // --script; "-" reads the steps from standard input as typed
    PrintMode print = PrintMode::none;
    std::string localeDir;
    std::string textDomain = "veltari";
    std::vector<std::pair<std::string, int>> skinValues;  // --skin NAME=NUMBER, in order
    int waitLimitSeconds = 60;
    std::string pictureDir;  // --png: each screen shown is also written there as a PNG
    bool window = false;     // --window: the screen in a desktop window, the keyboard as the remote
    std::string plugin;

    bool haveScript = false;  // --keys or --script was given; without them the runner waits for cancel
};

struct ParsedOptions {
    enum Outcome { run, help, usageError };
    Outcome outcome = run;
    Options options;
    std::string error;  // with usageError: what was wrong ("" when the usage says it)
};

// Reads the arguments after the program's name; localeDir is the default
// catalogue folder.
ParsedOptions parseOptions(const std::vector<std::string> &arguments, const std::string &localeDir);

void printUsage(FILE *to, const std::string &localeDir);

}  // namespace runner
