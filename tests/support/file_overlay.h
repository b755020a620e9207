// Files laid over fixed paths (/etc/morvo.conf, /var/etc/morvo.conf) in a
// private mount namespace, so that a program reads a test's settings where it
// looks for them while the machine's own files stay as they are.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct FileOverlay {
    std::string path;                 // absolute, below a top folder such as /etc
    std::optional<std::string> text;  // the file's bytes; none: the path is hidden
};

// Lays the files over their paths in this process's mount namespace, which
// must be a private one: each top folder they lie in gets an overlay whose
// upper layer is on a tmpfs mounted at workDir (an existing folder). Returns
// an empty text on success, else why not.
std::string overlayFiles(const std::string &workDir, const std::vector<FileOverlay> &files);

}  // namespace kit
