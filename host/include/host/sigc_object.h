// The object base of the signal/slot library under the name the viewer uses.
// Widgets and list entries derive from it virtually, so a destroyed object's slots are disconnected.
#pragma once

#include <sigc++/sigc++.h>

namespace SigC {
using Object = sigc::trackable;
}
