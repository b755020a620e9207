// Descriptor 1 into an unnamed temporary file and back.
#include "support/stdout_capture.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kit {

StdoutCapture::StdoutCapture()
{
    // Flushing first keeps earlier buffered stdio output out of the capture.
    std::fflush(stdout);
    saved = dup(1);
    // O_TMPFILE gives an unnamed file that vanishes when closed; if it cannot be made, descriptor
    // 1 is left unchanged.
    file = open("/tmp", O_TMPFILE | O_RDWR, 0600);
    if (file >= 0)
        dup2(file, 1);
}

StdoutCapture::~StdoutCapture()
{
    // Flushes stdio output written during the capture into the file before descriptor 1 is
    // restored.
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (file >= 0)
        close(file);
}

std::string StdoutCapture::text()
{
    std::string out;
    char buffer[4096];
    off_t at = 0;
    // pread leaves the file offset shared with descriptor 1 alone, so later writes still append
    // and text() can be called again.
    for (ssize_t n; (n = pread(file, buffer, sizeof buffer, at)) > 0; at += n)
        out.append(buffer, size_t(n));
    return out;
}

}  // namespace kit
