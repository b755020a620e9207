// The largest size a file reaches under load, sampled on a thread of its own;
// and a file's size read once.
#include "support/file_size_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace kit {

int64_t fileSize(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

FileSizeWatch::FileSizeWatch(std::string path, int intervalMs) : path_(std::move(path))
{
    sampler_ = std::thread([this, intervalMs] {
        for (;;) {
            largest_ = std::max<int64_t>(largest_, fileSize(path_));
            if (!running_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    });
}

FileSizeWatch::~FileSizeWatch()
{
    stop();
}

int64_t FileSizeWatch::stop()
{
    running_ = false;
    if (sampler_.joinable())
        sampler_.join();
    return largest_;
}

}  // namespace kit
