// uptimeMain::readConfFile: the user name and the server base URL from the
// report daemon's settings file, so a box set up for reporting needs nothing more.
#include <cstdio>

#include "host/edebug.h"
#include "settings_line.h"
#include "settings_paths.h"
#include "uptime_main.h"

int uptimeMain::readConfFile()
{
    FILE *file = std::fopen(settingsFilePaths[0], "r");
    if (!file)
        file = std::fopen(settingsFilePaths[1], "r");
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
