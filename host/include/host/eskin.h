// The active skin: named integer values, fonts and colours. The built-in skin has
// no "fontsize" value, so callers fall back on their default; tests and the runner
// can set values.
#pragma once

#include <map>

#include "host/estring.h"
#include "host/gcolor_font.h"

class eSkin {
public:
    static eSkin *getActive();

    // The integer called name, or def when the skin has none.
    int queryValue(const eString &name, int def) const;
    // The font for a widget class name; the default font for unknown names.
    gFont queryFont(const eString &name) const;
    // The colour called name ("std_dred", "global.normal.background", ...); black
    // for unknown names. knowsColor tells whether the name is defined.
    gColor queryColor(const eString &name) const;
    bool knowsColor(const eString &name) const;
    // Whether the skin has a decoration (a frame) for this name.
    bool knowsDeco(const eString &name) const;

    void setValue(const eString &name, int value);
    void removeValue(const eString &name);
    void setFont(const eString &name, const gFont &font);
    void setColor(const eString &name, gColor colour);
    void reset();  // back to the built-in skin

    eSkin();

private:
    std::map<eString, int> values;
    std::map<eString, gFont> fonts;
    std::map<eString, gColor> colours;
};
