// plugin_exec: the entry the GUI host calls; one modal viewer window per call.
#include "host/plugin.h"
#include "uptime_main.h"

extern "C" int plugin_exec()
{
    int result;
    {
        uptimeMain window;
        window.show();
        result = window.exec();
        window.hide();
    }
    return result;
}
