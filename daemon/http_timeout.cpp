// The network time-out of the shipped daemon. Tests build the program once
// more with a short one (HTTP_TIMEOUT_SECONDS), so they need not wait for it.
#include "http.h"

#ifndef HTTP_TIMEOUT_SECONDS
#define HTTP_TIMEOUT_SECONDS 30
#endif

const int http_timeout_seconds = HTTP_TIMEOUT_SECONDS;
