// The statistics server's built-in base URL, used when the settings file names none.
#pragma once

// Set by the build (cache variable VELTARI_SERVER_URL).
#ifndef VELTARI_SERVER_URL
#error "VELTARI_SERVER_URL must be defined by the build"
#endif

inline const char *defaultServerURL()
{
    return VELTARI_SERVER_URL;
}
