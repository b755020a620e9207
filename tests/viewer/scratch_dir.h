// A private directory for one test, made the working directory while the test
// runs: the test build of the viewer reads its settings files relative to it.
#pragma once

#include <string>

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return dir; }
    // Writes text to the file at relative (directories are made as needed).
    void write(const std::string &relative, const std::string &text) const;
    std::string read(const std::string &relative) const;

private:
    std::string dir;
    std::string previous;
};
