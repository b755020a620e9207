// Action maps and the host's two standard maps (cursor keys and colour keys).
#include "host/eaction.h"

eAction::eAction(eActionMap &owner, const char *id, const char *text) : map(owner), identifier(id), description(text)
{
    map.actions.push_back(this);
}

eActionMap::eActionMap(const char *id, const char *text) : identifier(id), description(text) {}

eAction *eActionMap::findAction(const eString &keyName) const
{
    for (eAction *action : actions)
        if (action->getIdentifier() == keyName)
            return action;
    return nullptr;
}

namespace {
cursorActions cursorMap;
shortcutActions shortcutMap;
}  // namespace

cursorActions *const i_cursorActions = &cursorMap;
shortcutActions *const i_shortcutActions = &shortcutMap;
