// Memory given back to the system after a burst of connections that held
// large request buffers: h2o frees such buffers (it keeps only those of its
// first size for reuse), but the C library keeps what is freed in its arenas,
// and thousands of heads at once would leave the server that much larger for
// good. One per event loop, on its thread.
#pragma once

#ifndef H2O_USE_LIBUV
#define H2O_USE_LIBUV 0  // h2o's own event loop
#endif
#include <h2o/socket.h>
#include <h2o/timeout.h>

#include <cstddef>

namespace quintara {

class MemoryReturn {
 public:
  // Input buffers up to this size are kept by h2o for its next connections.
  static constexpr size_t kRecycledBufferBytes = H2O_SOCKET_INITIAL_INPUT_BUFFER_SIZE * 2;

  void start(h2o_loop_t *loop);
  void stop();  // before the loop is destroyed
  // A closed connection's input buffer of that capacity was freed. Once a
  // burst has freed enough, the free memory of every arena is given back
  // shortly after (a second: the burst may go on, and would take it again).
  void buffer_freed(size_t capacity);

 private:
  struct Timer {
    h2o_timeout_entry_t entry;
    MemoryReturn *owner;
  };
  static void on_timer(h2o_timeout_entry_t *entry);

  h2o_loop_t *loop_ = nullptr;
  h2o_timeout_t delay_{};
  Timer timer_{};
  size_t freed_ = 0;  // large buffers' bytes freed since the last return
};

}  // namespace quintara
