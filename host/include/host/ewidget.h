// Widgets: a parent/child tree in which a parent owns and destroys its children,
// with focus, events, drawing into the screen canvas and modal execution.
#pragma once

#include <vector>

#include "host/estring.h"
#include "host/gcolor_font.h"
#include "host/geometry.h"
#include "host/sigc_object.h"

class eAction;
class eActionMap;
class gPainter;

struct eWidgetEvent {
    enum eventType {
        changedText = 1,
        gotFocus = 10,
        lostFocus = 11,
        evtChar = 14,    // a typed character for the focus widget (character; 8 = erase)
        evtAction = 15,  // a key action; action names it
    };
    eventType type;
    const eAction *action = nullptr;
    int character = 0;

    explicit eWidgetEvent(eventType t) : type(t) {}
    eWidgetEvent(eventType t, const eAction *a) : type(t), action(a) {}
    eWidgetEvent(eventType t, int c) : type(t), character(c) {}
};

class eWidget : public virtual SigC::Object {
public:
    // A widget with a parent belongs to it; one without is a top-level widget.
    // takefocus: whether the widget can hold the input focus.
    explicit eWidget(eWidget *parent = nullptr, int takefocus = 0);
    virtual ~eWidget();
    eWidget(const eWidget &) = delete;
    eWidget &operator=(const eWidget &) = delete;

    // Position relative to the parent's client area, and size.
    void move(ePoint position);
    void resize(eSize size);
    ePoint getPosition() const { return position; }
    eSize getSize() const { return size; }
    // The client area in the widget's own coordinates: (0, 0) and the client size.
    virtual eRect getClientRect() const;
    // Absolute screen position of the client area's top left corner.
    ePoint getAbsoluteClientPosition() const;

    virtual void setText(const eString &text);
    const eString &getText() const { return text; }
    void setHelpText(const eString &text) { helpText = text; }
    const eString &getHelpText() const { return helpText; }
    // Properties: "backgroundColor", "foregroundColor" (skin colour names or
    // #rrggbb), "align" ("left", "center", "right", "block"). Returns 0, or -1
    // for an unknown property or value.
    virtual int setProperty(const eString &property, const eString &value);
    const eString &getName() const { return name; }
    void setName(const eString &widgetName) { name = widgetName; }

    void show();
    void hide();
    bool isVisible() const;  // shown, and every ancestor shown
    bool isShown() const { return shown; }
    // Runs a nested main loop until close() is called; returns close()'s code.
    int exec();
    void close(int result);
    bool isExecuting() const { return executing; }

    // On a top-level widget: gives the input focus to w (one of its descendants).
    void setFocus(eWidget *w);
    // The focus widget of this widget's top-level widget, or null.
    eWidget *getFocus() const;
    bool hasFocus() const;
    int wantsFocus() const { return takefocus; }

    eWidget *getParent() const { return parent; }
    eWidget *getTLW();
    const std::vector<eWidget *> &getChildren() const { return children; }

    gColor getForegroundColor() const { return foreground; }
    gColor getBackgroundColor() const { return background; }

    // Handles an event; returns 1 when handled, 0 otherwise.
    virtual int eventHandler(const eWidgetEvent &event);
    int event(const eWidgetEvent &e) { return eventHandler(e); }

    // Action maps this widget receives actions of (see eWindow::addActionMap).
    void addActionMap(eActionMap *map);
    bool hasActionMap(const eActionMap *map) const;

    // Draws the widget and its shown children (host use: gCanvas::redraw).
    void paint(gPainter &painter);
    // Top-level widgets that are shown, oldest first.
    static std::vector<eWidget *> shownTopLevels();
    // The innermost widget running exec(), or null.
    static eWidget *modalWidget();
    // The widget that has the keys: the innermost executing widget or open popup
    // (an open popup that is not visible does not count); null when none.
    static eWidget *keyHolder();

protected:
    // Draws this widget's own content; area is the client area, in client coordinates.
    virtual void redrawWidget(gPainter &painter, const eRect &area);
    // Where the client area starts inside the widget (a window's title bar is outside it).
    virtual ePoint clientOffset() const { return ePoint(0, 0); }
    virtual void changedFocus() {}
    // While open, this widget is a popup that holds every key, as a selector's
    // open list does on the box: it is the keyHolder() until closePopup().
    void openPopup();
    void closePopup();
    eString text;
    eString helpText;
    eString name;
    gColor foreground;
    gColor background;
    int align = 0;
    bool backgroundSet = false;

private:
    eWidget *parent;
    std::vector<eWidget *> children;
    std::vector<eActionMap *> actionMaps;
    ePoint position;
    eSize size;
    int takefocus;
    bool shown = false;
    bool executing = false;
    bool closeRequested = false;
    int closeResult = 0;
    eWidget *focus = nullptr;      // on top-level widgets
    unsigned long showSerial = 0;  // orders top-level widgets on screen
    friend class eWindow;
    void removeChild(eWidget *child);
    void forgetFocus(eWidget *w);
};
