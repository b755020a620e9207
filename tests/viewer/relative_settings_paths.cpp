// The viewer's test build reads its settings files relative to the working
// directory, so that each test brings its own (see window_fixture.h).
#include "settings_paths.h"

const char *const settingsFilePaths[2] = {"etc/morvo.conf", "var/etc/morvo.conf"};
