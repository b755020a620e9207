// uptimeMain::readConfFile: the user name and the server base URL from the
// report daemon's settings file, so a box set up for reporting needs nothing more.
#include <cstdio>

#include "host/edebug.h"
#include "settings_line.h"
#include "uptime_main.h"

// The test build points these at files of its own; the plug-in always reads the
// box's two fixed places.
#ifndef VELTARI_CONF_PATH_1
#define VELTARI_CONF_PATH_1 "/etc/morvo.conf"
#endif
#ifndef VELTARI_CONF_PATH_2
#define VELTARI_CONF_PATH_2 "/var/etc/morvo.conf"
#endif

int uptimeMain::readConfFile()
{
    FILE *file = std::fopen(VELTARI_CONF_PATH_1, "r");
    if (!file)
        file = std::fopen(VELTARI_CONF_PATH_2, "r");
    if (!file) {
        eDebug("ERROR Could not open configuration file");
        return 0;
    }
    // A line longer than the buffer arrives in pieces, each decided on its own.
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        eString value;
        switch (decideSettingsLine(line, value)) {
        case settingsKeyword::USERNAME:
            username = value;
            break;
        case settingsKeyword::SERVERNAME:
            servername = value;
            break;
        default:
            break;
        }
    }
    std::fclose(file);
    return 1;
}
