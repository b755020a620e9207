// The server's defaults, each defined here once: the options and the
// settings of each role start from them, the help text prints them, and the
// README states the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quintara {

// Where the server listens unless told otherwise.
constexpr const char *kDefaultListenHost = "127.0.0.1";
constexpr int kDefaultListenPort = 8080;

// The HTTP layer.
constexpr int kDefaultThreads = 2;                    // event loops answering requests
constexpr int kDefaultMaxConnections = 10000;         // open connections in all
constexpr int kDefaultMaxConnectionsPerAddress = 64;  // open connections from one client address
constexpr int kDefaultRequestTimeoutSeconds = 10;     // to send a whole request
constexpr int kDefaultMaxRequestHeadKib = 16;         // a request head's size, up to its blank line
constexpr size_t kMaxRequestBodyBytes = 4096;         // nothing served takes a body; larger ones are refused

// The store.
constexpr int kDefaultWalCheckpointMib = 16;           // the write-ahead log's size before a checkpoint
constexpr size_t kDefaultReportsPerTransaction = 256;  // the group commit's largest batch

// Lists: the viewer's Top selector offers 10 to 100, and the pages follow it.
constexpr int kDefaultListLength = 10;
constexpr int kMaxListLength = 100;
constexpr int kMaxBoxesOfUser = 100;  // boxes on a user's page, the latest reports first
constexpr int kMaxBootsShown = 100;   // boots on a box's page, the latest ones

}  // namespace quintara
