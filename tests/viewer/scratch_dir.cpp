// ScratchDir: a fresh directory under the system's temporary directory, removed
// with everything in it when the test ends.
#include "scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

// mkdtemp replaces the XXXXXX in place, so it needs the writable pattern.data(); failure throws.
// The old working directory is saved before switching, so the destructor can go back.
ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "veltari-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Leaves the directory before removing it. The error_code overloads keep the destructor from
    // throwing.
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(dir, ignored);
}

void ScratchDir::write(const std::string &relative, const std::string &text) const
{
    std::filesystem::path file = std::filesystem::path(dir) / relative;
    // Makes nested parents such as "var/etc" first, so relative may name a file in a subdirectory.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

std::string ScratchDir::read(const std::string &relative) const
{
    std::ifstream in(std::filesystem::path(dir) / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
