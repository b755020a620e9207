// The box's two places for the settings file. Only the plug-in links this file:
// the viewer's test build links one that points at files of each test.
#include "settings_paths.h"

const char *const settingsFilePaths[2] = {"/etc/morvo.conf", "/var/etc/morvo.conf"};
