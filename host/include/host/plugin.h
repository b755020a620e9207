// The entry every plug-in exports; the host calls it on its GUI thread and takes
// its result as the plug-in's result.
#pragma once

extern "C" int plugin_exec();
typedef int (*plugin_exec_function)();
