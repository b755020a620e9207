// A small plug-in for the runner's tests: a window with a text input and its hint,
// a list and a status line. red shows the input, green closes with 7, blue downloads the URL in
// $RUNNER_TEST_URL, OK on the list opens a message box.
#include <cstdlib>

#include "host/gui_host.h"

namespace {

class TestWindow : public eWindow {
public:
    TestWindow() : eWindow(0)
    {
        cmove(ePoint(70, 90));
        cresize(eSize(400, 300));
        setText("Runner test window");
        // The shortcut map is added so the colour keys arrive as evtAction events. eventHandler
        // compares each one with the map's red, green and blue actions.
        addActionMap(&i_shortcutActions->map);
        input = new eTextInputField(this);
        input->move(ePoint(5, 5));
        input->resize(eSize(200, 30));
        // The input takes only a, b and c, as the hint beside it says.
        input->setUseableChars("abc");
        auto *hint = new eLabel(this);
        hint->move(ePoint(215, 10));
        hint->resize(eSize(150, 30));
        hint->setText("a to c only");
        list = new eListBox<eListBoxEntryText>(this, nullptr, 1, 30);
        list->move(ePoint(5, 40));
        list->resize(eSize(390, 200));
        for (const char *text : {"first", "second", "third"})
            new eListBoxEntryText(list, text);
        // Choosing a list entry calls chosen with that entry.
        list->selected.connect(sigc::mem_fun(*this, &TestWindow::chosen));
        status = new eStatusBar(this);
        status->move(ePoint(5, 260));
        status->resize(eSize(390, 30));
        // The status text is looked up through gettext's message catalog.
        status->setText(dcgettext(nullptr, "ready", LC_MESSAGES));
    }

    // A colour key that is handled returns 1. Every other event goes to eWindow's own handler.
    int eventHandler(const eWidgetEvent &event) override
    {
        if (event.type == eWidgetEvent::evtAction) {
            if (event.action == &i_shortcutActions->red) {
                status->setText("red: " + input->getText());
                return 1;
            }
            if (event.action == &i_shortcutActions->green) {
                // Green ends the window with 7, which window.exec in plugin_exec returns.
                close(7);
                return 1;
            }
            if (event.action == &i_shortcutActions->blue) {
                download();
                return 1;
            }
        }
        return eWindow::eventHandler(event);
    }

private:
    void chosen(eListBoxEntryText *entry)
    {
        // The message box runs modally: exec returns only once it is closed, and its result is
        // then shown in the status line.
        eMessageBox box("You chose " + entry->getText(), "Choice", eMessageBox::btOK, eMessageBox::btOK, 0);
        box.show();
        int result = box.exec();
        box.hide();
        status->setText(eString().sprintf("box closed with %d", result));
    }

    void download()
    {
        const char *url = std::getenv("RUNNER_TEST_URL");
        int error = 0;
        // An unset RUNNER_TEST_URL is requested as an empty address. When no connection is made,
        // error carries the code shown in the status line.
        eHTTPConnection *c = eHTTPConnection::doRequest(url ? url : "", eApp, &error);
        if (!c) {
            status->setText(eString().sprintf("no connection %d", error));
            return;
        }
        status->setText("downloading");
        // The callback captures the connection to report its result, the HTTP status code and the
        // reason phrase once the transfer is done.
        c->transferDone.connect([this, c](int result) {
            status->setText(eString().sprintf("got %d %d ", result, c->statusCode()) + c->reasonPhrase());
        });
        c->start();
    }

    eTextInputField *input;
    eListBox<eListBoxEntryText> *list;
    eStatusBar *status;
};

}  // namespace

// Runs the window until it closes and hands its exec result back to the caller.
extern "C" int plugin_exec()
{
    TestWindow window;
    window.show();
    int result = window.exec();
    window.hide();
    return result;
}
