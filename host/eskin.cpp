// The built-in skin: colour names, decorations and fonts of the stand-in host.
#include "host/eskin.h"

#include <set>

namespace {
const int defaultFontSize = 20;
}

eSkin::eSkin()
{
    reset();
}

eSkin *eSkin::getActive()
{
    static eSkin skin;
    return &skin;
}

void eSkin::reset()
{
    values.clear();  // deliberately no "fontsize": callers bring their default
    fonts.clear();
    // A television menu: light text on a deep blue, the focus a light bar with dark
    // text that no colour key shares, and colour keys dark enough for white labels.
    colours = {
        {"std_black", 0x000000},
        {"std_white", 0xffffff},
        {"std_red", 0xff0000},
        {"std_green", 0x00ff00},
        {"std_yellow", 0xffff00},
        {"std_blue", 0x0000ff},
        {"std_dred", 0xb42020},
        {"std_dgreen", 0x1c8038},
        {"std_dyellow", 0x9a7800},
        {"std_dblue", 0x2250b8},
        {"global.normal.background", 0x12203a},
        {"global.normal.foreground", 0xf0f3f8},
        {"global.selected.background", 0xe8eef8},
        {"global.selected.foreground", 0x0c1830},
        {"global.deco.frame", 0x0a1226},
        {"eWindow.titleBar", 0x2b4f8c},
        {"eWindow.title", 0xffffff},
        {"eButton.background", 0x1c2d4e},
        {"eStatusBar.background", 0x0a1428},
    };
}

int eSkin::queryValue(const eString &name, int def) const
{
    auto at = values.find(name);
    return at == values.end() ? def : at->second;
}

gFont eSkin::queryFont(const eString &name) const
{
    auto at = fonts.find(name);
    if (at != fonts.end())
        return at->second;
    return gFont("Regular", queryValue("fontsize", defaultFontSize));
}

gColor eSkin::queryColor(const eString &name) const
{
    auto at = colours.find(name);
    return at == colours.end() ? gColor(0) : at->second;
}

bool eSkin::knowsColor(const eString &name) const
{
    return colours.count(name) != 0;
}

bool eSkin::knowsDeco(const eString &name) const
{
    static const std::set<eString> decorations = {"eButton",  "eComboBox",  "eNumber",
                                                  "eListBox", "eStatusBar", "eLabel"};
    return decorations.count(name) != 0;
}

void eSkin::setValue(const eString &name, int value)
{
    values[name] = value;
}

void eSkin::removeValue(const eString &name)
{
    values.erase(name);
}

void eSkin::setFont(const eString &name, const gFont &font)
{
    fonts[name] = font;
}

void eSkin::setColor(const eString &name, gColor colour)
{
    colours[name] = colour;
}
