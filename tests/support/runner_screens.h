// RunnerScreens: the screens the runner veltari-runner printed with --print, read
// back: "== LABEL ==" before each screen, then one line per text drawn,
// "SOURCE X,Y WxH #FG/#BG \"TEXT\"". With --print-all the lines also name
// their kind and list the filled areas and frames ("fill SOURCE X,Y WxH #RGB",
// "text SOURCE X,Y WxH #FG on #BG ALIGN \"TEXT\""): texts are read the same,
// areas and frames as shapes. With helpers for what the viewer shows:
// the texts of one widget class, the ranking list's rows and the message
// boxes' texts.
#pragma once

#include <string>
#include <vector>

namespace kit {

// One text on the screen.
struct ScreenText {
    std::string source;  // the widget class that drew it ("eListBox", "eStatusBar", ...)
    int x = 0, y = 0, width = 0, height = 0;
    std::string colours;  // "#rrggbb/#rrggbb": the text's and the one under it
    std::string text;     // with \n, \" and \\ unescaped
};

using ScreenTexts = std::vector<ScreenText>;

// A filled area or a frame (--print-all).
struct ScreenShape {
    bool frame = false;
    std::string source;
    int x = 0, y = 0, width = 0, height = 0;
    std::string colour;      // "#rrggbb"
    size_t textsBefore = 0;  // how many of the screen's texts were drawn before it
};

struct Screen {
    std::string label;  // "start", "after green", "plug-in returned 0"
    ScreenTexts texts;
    std::vector<ScreenShape> shapes;  // with --print-all
};

class RunnerScreens {
public:
    explicit RunnerScreens(const std::string &printed = "");

    const std::vector<Screen> &all() const { return screens; }
    // The last screen printed with this label, or with nth > 0 the nth one
    // (counting from 1); empty when there is none.
    const ScreenTexts &screen(const std::string &label, int nth = 0) const;
    // The last screen that showed anything.
    const ScreenTexts &last() const;
    // The texts of every message box shown, screen after screen.
    std::vector<std::string> boxes() const;

private:
    std::vector<Screen> screens;
};

// Texts drawn by one widget class, in drawing order.
std::vector<std::string> textsOf(const ScreenTexts &screen, const std::string &source);
// The first text drawn by source; "" when there is none.
std::string textOf(const ScreenTexts &screen, const std::string &source);

// One row of the viewer's ranking list: its four cells.
struct RankingRow {
    std::string rank, duration, user, description;
    std::string text() const { return rank + "|" + duration + "|" + user + "|" + description; }
    std::string withoutRank() const { return duration + "|" + user + "|" + description; }
};

std::vector<RankingRow> rankingRows(const ScreenTexts &screen);

}  // namespace kit
