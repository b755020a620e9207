// The widget tree: ownership of children, focus, drawing and modal execution.
#include "host/ewidget.h"

#include <algorithm>

#include "host/eaction.h"
#include "host/emainloop.h"
#include "host/eskin.h"
#include "host/gpainter.h"

namespace {
// Function-local statics are built on first use, so they exist before any static widget is
// constructed.
std::vector<eWidget *> &topLevels()
{
    static std::vector<eWidget *> widgets;
    return widgets;
}
std::vector<eWidget *> &modalStack()
{
    static std::vector<eWidget *> widgets;
    return widgets;
}
// Incremented on each show() of a top-level, so serials order top-levels by when they were last
// shown.
unsigned long showCounter = 0;

void erase(std::vector<eWidget *> &from, eWidget *w)
{
    from.erase(std::remove(from.begin(), from.end(), w), from.end());
}

// The innermost widget of the modal stack that counts.
template <class Counts>
eWidget *topOfModalStack(Counts counts)
{
    const std::vector<eWidget *> &stack = modalStack();
    auto at = std::find_if(stack.rbegin(), stack.rend(), counts);
    return at == stack.rend() ? nullptr : *at;
}
}  // namespace

// Colours are read from the skin at construction, so a later change to the skin leaves existing
// widgets as they are. A widget without a parent goes into the top-level list instead.
eWidget::eWidget(eWidget *parentWidget, int takeFocus)
    : foreground(eSkin::getActive()->queryColor("global.normal.foreground")),
      background(eSkin::getActive()->queryColor("global.normal.background")),
      parent(parentWidget),
      takefocus(takeFocus)
{
    if (parent) {
        parent->children.push_back(this);
        shown = true;  // a child appears with its parent unless hidden
    } else {
        topLevels().push_back(this);
    }
}

eWidget::~eWidget()
{
    // Children go first, while this widget is still whole.
    while (!children.empty())
        delete children.back();
    // Children are deleted first, so at this point the top-level still reaches its focus pointer
    // through intact parent links.
    if (eWidget *tlw = getTLW(); tlw != this)
        tlw->forgetFocus(this);
    if (parent)
        parent->removeChild(this);
    else
        erase(topLevels(), this);
    erase(modalStack(), this);
}

void eWidget::removeChild(eWidget *child)
{
    erase(children, child);
}

void eWidget::forgetFocus(eWidget *w)
{
    if (focus == w)
        focus = nullptr;
}

void eWidget::move(ePoint p)
{
    position = p;
}

void eWidget::resize(eSize s)
{
    size = s;
}

eRect eWidget::getClientRect() const
{
    return eRect(ePoint(0, 0), size);
}

// The result adds up each widget's position and client offset up to the top-level.
ePoint eWidget::getAbsoluteClientPosition() const
{
    ePoint own = position + clientOffset();
    return parent ? parent->getAbsoluteClientPosition() + own : own;
}

void eWidget::setText(const eString &newText)
{
    text = newText;
}

// The value is either a skin colour name or a "#" followed by six hex digits. The function returns
// 0 on success and -1 otherwise, leaving out unchanged on failure.
static int colourFromValue(const eString &value, gColor &out)
{
    eSkin *skin = eSkin::getActive();
    if (skin->knowsColor(value)) {
        out = skin->queryColor(value);
        return 0;
    }
    if (value.size() == 7 && value[0] == '#' && value.find_first_not_of("0123456789abcdefABCDEF", 1) == eString::npos) {
        out = gColor(std::uint32_t(std::stoul(value.substr(1), nullptr, 16)));
        return 0;
    }
    return -1;
}

int eWidget::setProperty(const eString &property, const eString &value)
{
    if (property == "backgroundColor") {
        // backgroundSet is set only when the colour parses, so a bad value changes nothing.
        if (colourFromValue(value, background))
            return -1;
        backgroundSet = true;
        return 0;
    }
    if (property == "foregroundColor")
        return colourFromValue(value, foreground);
    if (property == "align") {
        // The index of the matching name becomes align: "center" gives 2, the value eButton uses.
        static const char *const names[] = {"left", "right", "center", "block"};
        for (int i = 0; i < 4; ++i)
            if (value == names[i]) {
                align = i;
                return 0;
            }
        return -1;
    }
    return -1;
}

// Only top-levels get a show serial and an initial focus. The search is depth-first in child
// order: a stack of reversed child lists visits the whole subtree of the first child before the
// second child.
void eWidget::show()
{
    shown = true;
    if (!parent) {
        showSerial = ++showCounter;
        if (!focus) {
            // The first widget that takes the focus gets it.
            std::vector<eWidget *> pending(children.rbegin(), children.rend());
            while (!pending.empty() && !focus) {
                eWidget *w = pending.back();
                pending.pop_back();
                if (w->shown && w->takefocus)
                    focus = w;
                pending.insert(pending.end(), w->children.rbegin(), w->children.rend());
            }
        }
    }
}

void eWidget::hide()
{
    shown = false;
}

bool eWidget::isVisible() const
{
    // A widget is visible only if it and every ancestor are shown.
    return shown && (!parent || parent->isVisible());
}

// The main loop runs until close() is called. The flags are then reset so that the widget can be
// executed again.
int eWidget::exec()
{
    executing = true;
    modalStack().push_back(this);
    while (!closeRequested)
        eApp->iterate(-1);
    erase(modalStack(), this);
    executing = false;
    closeRequested = false;
    return closeResult;
}

// Only flags are set here; exec() returns after the current main-loop iteration finishes.
void eWidget::close(int result)
{
    closeResult = result;
    closeRequested = true;
}

// The focus is stored on the top-level, and both the old and the new widget get changedFocus().
void eWidget::setFocus(eWidget *w)
{
    eWidget *tlw = getTLW();
    if (tlw->focus == w)
        return;
    eWidget *old = tlw->focus;
    tlw->focus = w;
    if (old)
        old->changedFocus();
    if (w)
        w->changedFocus();
}

eWidget *eWidget::getFocus() const
{
    const eWidget *w = this;
    while (w->parent)
        w = w->parent;
    return w->focus;
}

bool eWidget::hasFocus() const
{
    return getFocus() == this;
}

eWidget *eWidget::getTLW()
{
    eWidget *w = this;
    while (w->parent)
        w = w->parent;
    return w;
}

int eWidget::eventHandler(const eWidgetEvent &)
{
    return 0;
}

void eWidget::addActionMap(eActionMap *map)
{
    if (map && !hasActionMap(map))
        actionMaps.push_back(map);
}

bool eWidget::hasActionMap(const eActionMap *map) const
{
    return std::find(actionMaps.begin(), actionMaps.end(), map) != actionMaps.end();
}

void eWidget::redrawWidget(gPainter &, const eRect &) {}

// Children are painted after their parent and therefore over it. The loop walks over a copy, so
// changes to the child list during drawing do not affect it.
void eWidget::paint(gPainter &outer)
{
    if (!shown)
        return;
    ePoint client = getAbsoluteClientPosition();
    gPainter painter(outer.getCanvas(), client, name.empty() ? eString("eWidget") : name);
    // A widget draws inside its own area, and only where its parent's area lets it.
    painter.setClip(eRect(client - clientOffset(), size).intersected(outer.getClip()));
    painter.setForegroundColor(foreground);
    painter.setBackgroundColor(background);
    painter.setFont(eSkin::getActive()->queryFont(name));
    painter.setSelected(hasFocus());  // lists say per entry which one is highlighted
    redrawWidget(painter, getClientRect());
    for (eWidget *child : std::vector<eWidget *>(children))
        child->paint(painter);
}

// The most recently shown top-level comes last.
std::vector<eWidget *> eWidget::shownTopLevels()
{
    std::vector<eWidget *> shownOnes;
    for (eWidget *w : topLevels())
        if (w->shown)
            shownOnes.push_back(w);
    std::stable_sort(shownOnes.begin(), shownOnes.end(),
                     [](const eWidget *a, const eWidget *b) { return a->showSerial < b->showSerial; });
    return shownOnes;
}

eWidget *eWidget::modalWidget()
{
    return topOfModalStack([](const eWidget *w) { return w->isExecuting(); });
}

eWidget *eWidget::keyHolder()
{
    // Executing widgets and open popups share one stack, so that a box opened
    // over an open list takes the keys from it and gives them back.
    return topOfModalStack([](const eWidget *w) { return w->isExecuting() || w->isVisible(); });
}

// Erasing first moves a popup that is already open to the top of the stack.
void eWidget::openPopup()
{
    erase(modalStack(), this);
    modalStack().push_back(this);
}

// An executing widget is left in place for exec() to remove when it returns.
void eWidget::closePopup()
{
    if (!executing)
        erase(modalStack(), this);
}
