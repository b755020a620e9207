// A descriptor into an unnamed temporary file and back.
#include "support/output_capture.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kit {

OutputCapture::OutputCapture(int descriptor) : descriptor(descriptor)
{
    // What stdio still holds was written before the capture began.
    std::fflush(nullptr);
    saved = dup(descriptor);
    file = open("/tmp", O_TMPFILE | O_RDWR, 0600);
    if (file >= 0)
        dup2(file, descriptor);
}

OutputCapture::~OutputCapture()
{
    std::fflush(nullptr);
    if (saved >= 0) {
        dup2(saved, descriptor);
        close(saved);
    }
    if (file >= 0)
        close(file);
}

std::string OutputCapture::text()
{
    std::fflush(nullptr);
    std::string out;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(file, buffer, sizeof buffer, at)) > 0; at += n)
        out.append(buffer, size_t(n));
    return out;
}

}  // namespace kit
