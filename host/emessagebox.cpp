// Modal message boxes: a text under a title and a row of buttons.
#include "host/emessagebox.h"

#include <algorithm>

#include "host/ebutton.h"
#include "host/emainloop.h"
#include "host/eskin.h"
#include "host/gcanvas.h"
#include "host/gpainter.h"

namespace {
const int margin = 10;
const int buttonHeight = 40;
const int buttonWidth = 110;
}  // namespace

eMessageBox::eMessageBox(eString text, eString caption, int boxFlags, int defaultButton, int timeout)
    : eWindow(1),
      message(std::move(text)),
      flags(boxFlags),
      def(defaultButton)
{
    setName("eMessageBox");
    setText(caption);

    // Size the box to its text: an estimate of the font's characters (DejaVu Sans
    // averages three fifths of its size).
    int fontSize = eSkin::getActive()->queryFont("eMessageBox").pointSize;
    // Font size 20 gives an estimated character width of 12 and a line height of 26. The longest
    // line is counted in bytes, so a multibyte UTF-8 character counts more than once.
    int charWidth = std::max(1, fontSize * 3 / 5);
    int lineHeight = fontSize + 6;
    int lines = 1, longest = 0, current = 0;
    for (char c : message) {
        if (c == '\n') {
            ++lines;
            current = 0;
        } else {
            longest = std::max(longest, ++current);
        }
    }
    static const struct {
        int flag;
        const char *label;
    } buttons[] = {{btOK, "OK"}, {btCancel, "Cancel"}, {btYes, "Yes"}, {btNo, "No"}};
    int buttonCount = 0;
    for (const auto &b : buttons)
        if (flags & b.flag)
            ++buttonCount;
    // The width is the largest of the text width, the button row and 200, capped at 680. For
    // example, 30 characters at width 12 make 380, and two buttons make 2 * 120 + 10 = 250, so the
    // width is 380. Two lines with buttons give a height of 52 + 30 + 40 = 122, capped at 500.
    int width =
        std::min(680, std::max({longest * charWidth + 2 * margin, buttonCount * (buttonWidth + margin) + margin, 200}));
    int height = std::min(500, lines * lineHeight + 3 * margin + (buttonCount ? buttonHeight : 0));
    cresize(eSize(width, height));
    // The box is centred on the canvas and moved down by half the title bar height.
    cmove(ePoint((gCanvas::width - width) / 2, (gCanvas::height - height) / 2 + titleBarHeight / 2));

    int x = margin;
    eButton *focusButton = nullptr;
    // Buttons follow the table order from left to right along the bottom edge, each spaced by the
    // margin.
    for (const auto &b : buttons) {
        if (!(flags & b.flag))
            continue;
        auto *button = new eButton(this);
        button->setText(b.label);
        button->move(ePoint(x, height - margin - buttonHeight));
        button->resize(eSize(buttonWidth, buttonHeight));
        int result = b.flag;
        // Each button closes the box with its own flag as the result.
        button->selected.connect([this, result] { close(result); });
        // The first button takes the focus unless a later one matches def.
        if (!focusButton || b.flag == def)
            focusButton = button;
        x += buttonWidth + margin;
    }
    if (focusButton)
        setFocus(focusButton);

    // The timeout is in seconds; when it expires, the box closes with result 0.
    if (timeout > 0) {
        timer = new eTimer(eApp);
        timer->timeout.connect([this] { close(0); });
        timer->start(timeout * 1000, true);
    }
}

eMessageBox::~eMessageBox()
{
    delete timer;
}

int eMessageBox::eventHandler(const eWidgetEvent &event)
{
    return eWindow::eventHandler(event);
}

// The message is drawn left aligned, in the area above the button row.
void eMessageBox::redrawWidget(gPainter &painter, const eRect &area)
{
    eWindow::redrawWidget(painter, area);
    painter.renderText(eRect(margin, margin, area.width() - 2 * margin, area.height() - 2 * margin - buttonHeight),
                       message, 0);
}
