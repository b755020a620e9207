// Reading the runner's printed screens.
#include "support/runner_screens.h"

#include <cstdio>
#include <sstream>

namespace kit {

namespace {

std::string unescape(const std::string &quoted)
{
    std::string text;
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            char c = quoted[++i];
            text += c == 'n' ? '\n' : c;
        } else {
            text += quoted[i];
        }
    }
    return text;
}

// "SOURCE X,Y WxH #FG/#BG \"TEXT\""
ScreenText parseText(const std::string &line)
{
    ScreenText t;
    std::istringstream in(line);
    std::string place, size;
    in >> t.source >> place >> size >> t.colours;
    std::sscanf(place.c_str(), "%d,%d", &t.x, &t.y);
    std::sscanf(size.c_str(), "%dx%d", &t.width, &t.height);
    // The text runs from the first quote to one character before the end, so the line must end
    // with the closing quote.
    size_t open = line.find('"');
    if (open != std::string::npos && line.size() >= open + 2)
        t.text = unescape(line.substr(open + 1, line.size() - open - 2));
    return t;
}

// "KIND SOURCE X,Y WxH #RGB ..." of --print-all, as a shape.
ScreenShape parseShape(const std::string &line)
{
    ScreenShape s;
    std::istringstream in(line);
    std::string kind, place, size;
    in >> kind >> s.source >> place >> size >> s.colour;
    // Any kind other than "frame", that is "fill", gives a filled shape.
    s.frame = kind == "frame";
    std::sscanf(place.c_str(), "%d,%d", &s.x, &s.y);
    std::sscanf(size.c_str(), "%dx%d", &s.width, &s.height);
    return s;
}

// "text SOURCE X,Y WxH #FG on #BG ALIGN \"TEXT\"" of --print-all, as --print has it.
ScreenText parseItemText(const std::string &line)
{
    // Rewrites the line into parseText's form by dropping the kind, "on" and ALIGN and joining the
    // colours. For example, text L 1,2 3x4 #fff on #000 left "A" becomes L 1,2 3x4 #fff/#000 "A".
    std::istringstream in(line);
    std::string kind, source, place, size, fg, on, bg;
    in >> kind >> source >> place >> size >> fg >> on >> bg;
    size_t open = line.find('"');
    return parseText(source + " " + place + " " + size + " " + fg + "/" + bg + " " +
                     (open == std::string::npos ? std::string() : line.substr(open)));
}

// Returned when nothing matches. Its static lifetime keeps the returned references valid.
const ScreenTexts none;

}  // namespace

RunnerScreens::RunnerScreens(const std::string &printed)
{
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);) {
        // A header of at least 7 characters, such as "== Main ==", starts a screen labelled
        // "Main". Lines before the first header are ignored.
        if (line.compare(0, 3, "== ") == 0 && line.size() > 6 && line.compare(line.size() - 3, 3, " ==") == 0)
            screens.push_back({line.substr(3, line.size() - 6), {}, {}});
        else if (screens.empty())
            continue;
        else if (line.compare(0, 5, "fill ") == 0 || line.compare(0, 6, "frame ") == 0) {
            screens.back().shapes.push_back(parseShape(line));
            // Records how many texts preceded the shape, placing it in the drawing order among the
            // screen's texts.
            screens.back().shapes.back().textsBefore = screens.back().texts.size();
        } else if (line.compare(0, 5, "text ") == 0)
            screens.back().texts.push_back(parseItemText(line));
        else
            screens.back().texts.push_back(parseText(line));
    }
}

const ScreenTexts &RunnerScreens::screen(const std::string &label, int nth) const
{
    const ScreenTexts *found = &none;
    int seen = 0;
    for (const Screen &s : screens) {
        // With nth 0 or below, later matches keep overwriting found, so the last screen with that
        // label wins. With a positive nth, the nth match counts from 1. For example, with labels
        // A, B, A, screen("A", 2) and screen("A", 0) both give the third screen, and screen("A",
        // 3) gives none.
        if (s.label == label && (nth <= 0 || ++seen == nth))
            found = &s.texts;
        if (nth > 0 && seen == nth)
            break;
    }
    return *found;
}

const ScreenTexts &RunnerScreens::last() const
{
    // Screens without texts are skipped, so the result is the latest screen that shows text.
    for (auto at = screens.rbegin(); at != screens.rend(); ++at)
        if (!at->texts.empty())
            return at->texts;
    return none;
}

std::vector<std::string> RunnerScreens::boxes() const
{
    std::vector<std::string> texts;
    // Collects message box texts from every screen, in order.
    for (const Screen &s : screens)
        for (const std::string &t : textsOf(s.texts, "eMessageBox"))
            texts.push_back(t);
    return texts;
}

std::vector<std::string> textsOf(const ScreenTexts &screen, const std::string &source)
{
    std::vector<std::string> texts;
    for (const ScreenText &t : screen)
        if (t.source == source)
            texts.push_back(t.text);
    return texts;
}

std::string textOf(const ScreenTexts &screen, const std::string &source)
{
    std::vector<std::string> texts = textsOf(screen, source);
    // Only the first text from that source is returned.
    return texts.empty() ? std::string() : texts.front();
}

std::vector<RankingRow> rankingRows(const ScreenTexts &screen)
{
    std::vector<std::string> cells = textsOf(screen, "eListBox");
    std::vector<RankingRow> rows;
    // Every 4 list cells form one row, and leftover cells are dropped. For example, 10 cells give
    // 2 rows. Writing the test as i + 3 < size avoids unsigned underflow when there are fewer than
    // 3 cells.
    for (size_t i = 0; i + 3 < cells.size(); i += 4)
        rows.push_back({cells[i], cells[i + 1], cells[i + 2], cells[i + 3]});
    return rows;
}

}  // namespace kit
