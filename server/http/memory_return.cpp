// Trimming the C library's arenas after a burst of large buffers.
#include "http/memory_return.h"

#include <malloc.h>

namespace quintara {
namespace {

constexpr size_t kBurstBytes = size_t{4} << 20;  // freed before a return is worth its walk over the arenas
constexpr uint64_t kDelayMs = 1000;

}  // namespace

void MemoryReturn::start(h2o_loop_t *loop) {
  loop_ = loop;
  h2o_timeout_init(loop, &delay_, kDelayMs);
  timer_.entry.cb = on_timer;
  timer_.owner = this;
}

void MemoryReturn::stop() {
  if (loop_ == nullptr) return;
  if (h2o_timeout_is_linked(&timer_.entry)) h2o_timeout_unlink(&timer_.entry);
  h2o_timeout_dispose(loop_, &delay_);
  loop_ = nullptr;
}

void MemoryReturn::buffer_freed(size_t capacity) {
  if (loop_ == nullptr || capacity <= kRecycledBufferBytes) return;
  freed_ += capacity;
  if (freed_ >= kBurstBytes && !h2o_timeout_is_linked(&timer_.entry)) h2o_timeout_link(loop_, &delay_, &timer_.entry);
}

void MemoryReturn::on_timer(h2o_timeout_entry_t *entry) {
  MemoryReturn *self = reinterpret_cast<Timer *>(entry)->owner;
  self->freed_ = 0;
  malloc_trim(0);
}

}  // namespace quintara
