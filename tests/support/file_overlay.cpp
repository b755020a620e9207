// Overlay mounts whose upper layers hold the test's files.
#include "support/file_overlay.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "support/file_text.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

std::string failed(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::string overlayFiles(const std::string &workDir, const std::vector<FileOverlay> &files)
{
    // The upper layers lie on a tmpfs: an overlay cannot take its upper layer
    // from another overlay, which the folder may be on.
    if (mount("tmpfs", workDir.c_str(), "tmpfs", 0, "mode=0755") != 0)
        return failed("mount tmpfs on " + workDir);
    std::map<std::string, std::vector<const FileOverlay *>> byTop;
    for (const FileOverlay &file : files) {
        size_t slash = file.path.find('/', 1);
        if (file.path.empty() || file.path[0] != '/' || slash == std::string::npos || slash + 1 == file.path.size())
            return "not a file below a top folder: " + file.path;
        byTop[file.path.substr(0, slash)].push_back(&file);
    }
    int layer = 0;
    for (const auto &[top, inside] : byTop) {
        std::string upper = workDir + "/" + std::to_string(layer) + "-upper";
        std::string work = workDir + "/" + std::to_string(layer++) + "-work";
        std::error_code error;
        fs::create_directories(work, error);
        for (const FileOverlay *file : inside) {
            fs::path target = upper + file->path.substr(top.size());
            fs::create_directories(target.parent_path(), error);
            if (error)
                return "cannot make " + target.parent_path().string() + ": " + error.message();
            if (file->text) {
                writeFile(target.string(), *file->text);
            } else if (mknod(target.c_str(), S_IFCHR | 0000, makedev(0, 0)) != 0) {
                // A character device 0/0 in the upper layer hides the file below.
                return failed("mknod " + target.string());
            }
        }
        std::string options = "lowerdir=" + top + ",upperdir=" + upper + ",workdir=" + work;
        if (mount("overlay", top.c_str(), "overlay", 0, options.c_str()) != 0)
            return failed("mount overlay on " + top);
    }
    return "";
}

}  // namespace kit
