// Remote-control input: key presses and typed characters for the widget that has
// the user's attention (an open popup such as a selector's list, or the innermost
// window running exec(); else the newest shown window).
#pragma once

#include "host/estring.h"

class eAction;
class eWidget;

class eRCInput {
public:
    // The action of a key name: red, green, yellow, blue (i_shortcutActions), up,
    // down, left, right, ok, cancel, help (i_cursorActions); null for others.
    static const eAction *actionForKey(const eString &keyName);
    // Sends the key's action as an action event to the target; colour keys only
    // reach a target that added the shortcut map (an open popup never does). Returns false for an unknown
    // name or when no window is shown.
    static bool pressKey(const eString &keyName);
    // Sends each character as a character event (8 erases) to the target window.
    static bool typeText(const eString &text);
    static eWidget *target();
};
