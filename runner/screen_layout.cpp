// Laying out the screen's texts as lines of characters.
#include "runner/screen_layout.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace runner {

namespace {

// Characters, not bytes: the texts are UTF-8.
size_t characters(const std::string &text)
{
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// One line of the screen: its texts, left to right as drawn, each at its
// column; a text of several lines goes on below at its own column.
void layOut(const std::vector<const gCanvasItem *> &row, int left, const LayoutScale &scale,
            std::vector<std::string> *out)
{
    bool allSelected = std::all_of(row.begin(), row.end(), [](const gCanvasItem *t) { return t->selected; });
    const std::string mark = allSelected ? "> " : "  ";
    std::string line;
    for (const gCanvasItem *t : row) {
        size_t column = size_t(std::max(0, (t->area.left() - left) / scale.pixelsPerColumn));
        std::string text = t->selected && !allSelected ? "[" + t->text + "]" : std::string(t->text);
        std::vector<std::string> parts = linesOf(text);
        size_t used = characters(line);
        if (used < column)
            line += std::string(column - used, ' ');
        else if (used > column)
            line += ' ';  // the text before reaches into this column
        line += parts[0];
        for (size_t i = 1; i < parts.size(); ++i) {
            out->push_back(mark + line);
            line = std::string(column, ' ') + parts[i];
        }
    }
    out->push_back(mark + line);
}

}  // namespace

std::vector<std::string> layoutScreen(const std::vector<gCanvasItem> &items, LayoutScale scale)
{
    std::vector<const gCanvasItem *> texts;
    int left = INT_MAX;
    for (const gCanvasItem &item : items) {
        if (item.kind == gCanvasItem::Text) {
            texts.push_back(&item);
            left = std::min(left, item.area.left());
        }
    }
    std::vector<std::string> lines;
    std::vector<const gCanvasItem *> row;
    for (const gCanvasItem *t : texts) {
        if (!row.empty() && std::abs(t->area.top() - row.front()->area.top()) > scale.sameLinePixels) {
            layOut(row, left, scale, &lines);
            row.clear();
        }
        row.push_back(t);
    }
    if (!row.empty())
        layOut(row, left, scale, &lines);
    return lines;
}

}  // namespace runner
