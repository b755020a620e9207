// Key actions: the host maps remote-control keys to actions grouped in action maps;
// a window receives the actions of the maps it has added as action events.
#pragma once

#include <vector>

#include "host/estring.h"

class eActionMap;

class eAction {
public:
    eAction(eActionMap &map, const char *identifier, const char *description);
    eAction(const eAction &) = delete;
    eAction &operator=(const eAction &) = delete;
    const eString &getIdentifier() const { return identifier; }
    const eString &getDescription() const { return description; }
    eActionMap &getMap() const { return map; }

private:
    eActionMap &map;
    eString identifier;
    eString description;
};

class eActionMap {
public:
    eActionMap(const char *identifier, const char *description);
    eActionMap(const eActionMap &) = delete;
    eActionMap &operator=(const eActionMap &) = delete;
    const eString &getIdentifier() const { return identifier; }
    const std::vector<eAction *> &getActions() const { return actions; }
    // The action bound to the remote-control key of this name, or null.
    eAction *findAction(const eString &keyName) const;

private:
    friend class eAction;
    eString identifier;
    eString description;
    std::vector<eAction *> actions;
};

// Cursor and OK/cancel keys; every window handles them (eWindow::eventHandler).
struct cursorActions {
    eActionMap map{"cursor", "cursor keys"};
    eAction up{map, "up", "up"};
    eAction down{map, "down", "down"};
    eAction left{map, "left", "left"};
    eAction right{map, "right", "right"};
    eAction ok{map, "ok", "ok"};
    eAction cancel{map, "cancel", "cancel"};
    eAction help{map, "help", "help"};
};

// The four colour keys; a window gets them after addActionMap(&i_shortcutActions->map).
struct shortcutActions {
    eActionMap map{"shortcut", "colour keys"};
    eAction red{map, "red", "red"};
    eAction green{map, "green", "green"};
    eAction yellow{map, "yellow", "yellow"};
    eAction blue{map, "blue", "blue"};
};

extern cursorActions *const i_cursorActions;
extern shortcutActions *const i_shortcutActions;
