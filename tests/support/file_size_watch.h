// The largest size a file reaches while something else runs, such as a
// database's write-ahead log under load: sampled on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kit {

// The file's size in bytes; 0 when it does not exist.
int64_t fileSize(const std::string &path);

class FileSizeWatch {
public:
    // Samples `path` every `intervalMs` milliseconds until stop().
    explicit FileSizeWatch(std::string path, int intervalMs = 10);
    ~FileSizeWatch();
    FileSizeWatch(const FileSizeWatch &) = delete;
    FileSizeWatch &operator=(const FileSizeWatch &) = delete;

    // Ends the sampling (once the last sample is taken) and gives the
    // largest size seen.
    int64_t stop();

private:
    std::string path_;
    std::atomic<bool> running_{true};
    std::atomic<int64_t> largest_{0};
    std::thread sampler_;
};

}  // namespace kit
