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
    colours = {
        {"std_black", 0x000000},
        {"std_white", 0xffffff},
        {"std_red", 0xff0000},
        {"std_green", 0x00ff00},
        {"std_yellow", 0xffff00},
        {"std_blue", 0x0000ff},
        {"std_dred", 0xa00000},
        {"std_dgreen", 0x00a000},
        {"std_dyellow", 0xa0a000},
        {"std_dblue", 0x0000a0},
        {"global.normal.background", 0x202040},
        {"global.normal.foreground", 0xffffff},
        {"global.selected.background", 0x4060c0},
        {"global.selected.foreground", 0xffffff},
        {"global.deco.frame", 0x8080a0},
        {"eWindow.titleBar", 0x404080},
        {"eWindow.title", 0xffffff},
        {"eButton.background", 0x303050},
        {"eStatusBar.background", 0x101020},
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
