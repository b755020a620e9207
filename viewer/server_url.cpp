// The built-in server base URL, set by the build (cache variable VELTARI_SERVER_URL).
#include "settings_paths.h"

#ifndef VELTARI_SERVER_URL
#error "VELTARI_SERVER_URL must be defined by the build"
#endif

const char *const defaultServerURL = VELTARI_SERVER_URL;
