// Where the viewer looks for the report daemon's settings file, and the server
// it asks when that file names none.
#pragma once

// The two settings files, tried in this order. The plug-in reads the box's fixed
// places (settings_paths.cpp); the test build links a file of its own instead.
extern const char *const settingsFilePaths[2];

// The statistics server's built-in base URL (build variable VELTARI_SERVER_URL).
extern const char *const defaultServerURL;
