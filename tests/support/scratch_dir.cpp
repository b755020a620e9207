// A fresh folder under the temporary folder, removed at the end.
#include "support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/file_text.h"

namespace kit {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string &base)
{
    // An empty base means the system temporary folder; the parent is created first because mkdtemp
    // makes only the last component.
    fs::path parent = base.empty() ? fs::temp_directory_path() : fs::path(base);
    fs::create_directories(parent);
    std::string pattern = (parent / "quintara-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so pattern then holds
    // the new path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder under " + parent.string());
    dir = pattern;
}

ScratchDir::~ScratchDir()
{
    // Errors are ignored because a destructor must not throw; the old working directory is
    // restored before removal so the process is not left inside a deleted folder.
    std::error_code ignored;
    if (!previous.empty())
        fs::current_path(previous, ignored);
    fs::remove_all(dir, ignored);
}

std::string ScratchDir::write(const std::string &relative, const std::string &text) const
{
    std::string path = file(relative);
    fs::create_directories(fs::path(path).parent_path());
    writeFile(path, text);
    return path;
}

std::string ScratchDir::read(const std::string &relative) const
{
    return readFile(file(relative));
}

void ScratchDir::enter()
{
    // Only the first enter() records where to return, so a second call still restores the original
    // directory.
    if (previous.empty())
        previous = fs::current_path().string();
    fs::current_path(dir);
}

}  // namespace kit
