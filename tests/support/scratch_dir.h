// ScratchDir: a fresh folder for one test or one run, removed with all it
// holds when the object goes.
#pragma once

#include <string>

namespace kit {

class ScratchDir {
public:
    // A new folder under base, or under the system's temporary folder
    // ($TMPDIR, else /tmp) when base is empty; throws std::runtime_error when
    // it cannot be made.
    explicit ScratchDir(const std::string &base = "");
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return dir; }
    // The full path of a file in the folder.
    std::string file(const std::string &relative) const { return dir + "/" + relative; }
    // Writes text to the file at relative (folders are made as needed) and
    // returns its full path.
    std::string write(const std::string &relative, const std::string &text) const;
    std::string read(const std::string &relative) const;

    // Makes the folder the working directory until the object goes.
    void enter();

private:
    std::string dir;
    std::string previous;  // the working directory before enter()
};

}  // namespace kit
