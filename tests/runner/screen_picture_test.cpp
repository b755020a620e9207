// The screen drawn as a picture: checked at places the display list names (the colour
// inside a filled area, ink inside a text's area, black outside the window), so that
// a font or a palette may change without a test to update.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "host/ecombobox.h"
#include "host/elabel.h"
#include "host/elistbox.h"
#include "host/ercinput.h"
#include "host/eskin.h"
#include "host/estatusbar.h"
#include "host/ewindow.h"
#include "runner/screen_picture.h"
#include "support/png_image.h"

namespace {

// Fonts stay cached while pictures may be drawn; at the end they are released, so
// that the leak checker sees only what the drawing itself would lose.
class FontRelease : public ::testing::Environment {
public:
    void TearDown() override { runner::releaseFonts(); }
};
const auto *const fontRelease = ::testing::AddGlobalTestEnvironment(new FontRelease);

// A window with one of each kind of widget the viewer uses: a label, a colour key, a
// selector whose list is open over a ranking list, and a status line.
class Scene {
public:
    Scene()
    {
        window.cmove(ePoint(70, 90));
        window.cresize(eSize(580, 430));
        window.setText("Scene");

        auto *label = new eLabel(&window, 0, 0, "eLabel");
        place(label, 5, 55, 60, 30, "Group:");
        auto *green = new eButton(&window, nullptr, 0, "eButton");
        green->setProperty("backgroundColor", "std_dgreen");
        place(green, 135, 0, 145, 40, "load group list");
        green->loadDeco();

        // Wider than the room the window leaves it: the window's area cuts it off.
        auto *total = new eLabel(&window, 0, 0, "eLabel");
        place(total, 460, 55, 200, 30, "Devices: 123456789012345");

        auto *rows = new eListBox<eListBoxEntryText>(&window, nullptr, 1, 30);
        rows->move(ePoint(5, 130));
        rows->resize(eSize(570, 275));
        rows->loadDeco();
        new eListBoxEntryText(rows, "one");
        // Longer than the list is wide: the list's area cuts it off.
        new eListBoxEntryText(rows,
                              "a description far too long for any ranking list, running past the "
                              "window's right edge and on to the screen's");

        selector = new eComboBox(&window, 4, nullptr, 1, "eComboBox");
        selector->move(ePoint(70, 100));
        selector->resize(eSize(180, 30));
        selector->loadDeco();
        for (const char *group : {"(1) Nordlicht", "(2) Kestrel", "(3) Cable"})
            new eListBoxEntryText(selector->getListBox(), group);
        selector->setCurrent(selector->getListBox()->getCurrent());

        auto *status = new eStatusBar(&window);
        place(status, 5, 400, 570, 30, "press ok for details");
        status->loadDeco();

        window.show();
        window.setFocus(selector);
        eRCInput::pressKey("ok");  // opens the selector's list
    }
    ~Scene() { window.hide(); }

    // The screen's display list and its picture.
    const std::vector<gCanvasItem> &draw()
    {
        gCanvas::screen().redraw();
        picture = std::make_unique<kit::PngImage>(runner::renderPicture(gCanvas::screen().items()));
        return gCanvas::screen().items();
    }
    // The picture drawn last.
    const kit::PngImage &shown() const { return *picture; }
    // The colour at (x, y) of the picture drawn last, as 0xRRGGBB.
    std::uint32_t pixel(int x, int y) const { return picture->pixel(x, y); }

    eWindow window{0};
    eComboBox *selector;

private:
    static void place(eLabel *widget, int x, int y, int width, int height, const char *text)
    {
        widget->move(ePoint(x, y));
        widget->resize(eSize(width, height));
        widget->setText(text);
    }
    std::unique_ptr<kit::PngImage> picture;
};

// Where an item can put colour on the screen: its area within its clip.
eRect visible(const gCanvasItem &item)
{
    return item.area.intersected(item.clip);
}

// Whether a fill or a frame drawn after index colours point (texts leave most of
// their area alone).
bool paintedOverLater(const std::vector<gCanvasItem> &items, size_t index, ePoint point)
{
    for (size_t i = index + 1; i < items.size(); ++i) {
        eRect area = visible(items[i]);
        if (items[i].kind == gCanvasItem::Text || !area.contains(point))
            continue;
        if (items[i].kind == gCanvasItem::Fill)
            return true;
        eRect inner(area.left() + 2, area.top() + 2, area.width() - 4, area.height() - 4);
        if (!inner.contains(point))
            return true;  // on the frame's two-pixel edge
    }
    return false;
}

TEST(ScreenPicture, FilledAreasShowTheirColourWhereNothingLiesOverThem)
{
    Scene scene;
    const std::vector<gCanvasItem> &items = scene.draw();
    int checked = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const gCanvasItem &fill = items[i];
        if (fill.kind != gCanvasItem::Fill)
            continue;
        // Inside the widget's own frame, where no later fill or frame lies, the
        // fill's colour is what most pixels show: a text's ink covers a few.
        eRect area = visible(fill);
        std::map<std::uint32_t, int> colours =
            scene.shown().colourCounts(area.left() + 2, area.top() + 2, area.width() - 4, area.height() - 4,
                                       [&](int x, int y) { return !paintedOverLater(items, i, ePoint(x, y)); });
        int pixels = 0;
        for (const auto &colour : colours)
            pixels += colour.second;
        if (pixels < 100)
            continue;
        EXPECT_EQ(kit::commonestColour(colours), fill.colour.rgb)
            << fill.source << " fill at " << area.left() << "," << area.top();
        ++checked;
    }
    EXPECT_GE(checked, 8);  // window, title bar, colour key, selector, list, open list entries, status line
}

TEST(ScreenPicture, EveryTextLeavesInkOfItsColourInsideItsArea)
{
    Scene scene;
    const std::vector<gCanvasItem> &items = scene.draw();
    int texts = 0;
    for (const gCanvasItem &text : items) {
        eRect area = visible(text);
        if (text.kind != gCanvasItem::Text || text.text.find_first_not_of(" ") == eString::npos || area.isEmpty())
            continue;
        ++texts;
        bool inked = false;
        for (int y = area.top(); y < area.bottom() && !inked; ++y)
            for (int x = area.left(); x < area.right() && !inked; ++x)
                inked = scene.pixel(x, y) == text.colour.rgb;
        EXPECT_TRUE(inked) << text.source << " \"" << text.text << "\"";
    }
    EXPECT_GE(texts, 8);
}

TEST(ScreenPicture, NothingShowsOutsideTheWindow)
{
    Scene scene;
    scene.draw();
    eRect window(scene.window.getPosition(), scene.window.getSize());
    int coloured = 0;
    for (int y = 0; y < gCanvas::height; ++y)
        for (int x = 0; x < gCanvas::width; ++x)
            if (!window.contains(ePoint(x, y)) && scene.pixel(x, y) != 0)
                ++coloured;
    EXPECT_EQ(coloured, 0);
}

TEST(ScreenPicture, AnOpenSelectorsListLiesOverTheWidgetsBelowIt)
{
    Scene scene;
    const std::vector<gCanvasItem> &items = scene.draw();
    ASSERT_TRUE(scene.selector->isOpen());
    // The last entry of the open list hangs over the ranking list.
    const gCanvasItem *lastEntry = nullptr;
    for (const gCanvasItem &item : items)
        if (item.kind == gCanvasItem::Text && item.text == "(3) Cable" && item.area.top() > 200)
            lastEntry = &item;
    ASSERT_NE(lastEntry, nullptr);
    EXPECT_EQ(scene.pixel(lastEntry->area.right() - 4, lastEntry->area.top() + 3),
              eSkin::getActive()->queryColor("eButton.background").rgb);
}

TEST(ScreenPicture, AScaledDrawingShowsTheSameScreenLarger)
{
    Scene scene;
    const std::vector<gCanvasItem> &items = scene.draw();
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * gCanvas::width, 2 * gCanvas::height);
    cairo_t *cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    runner::drawItems(cr, items);
    cairo_destroy(cr);
    kit::PngImage large(surface);
    // The status line's fill, at twice its place.
    for (const gCanvasItem &item : items)
        if (item.kind == gCanvasItem::Fill && item.source == "eStatusBar") {
            EXPECT_EQ(large.pixel(2 * item.area.left() + 7, 2 * item.area.top() + 7), item.colour.rgb);
            EXPECT_EQ(large.pixel(2 * item.area.right() - 8, 2 * item.area.bottom() - 8), item.colour.rgb);
        }
}

}  // namespace
