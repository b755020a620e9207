// uptimeMain::downloadXML and createXMLDataSink: build the request URL from the
// window's state and start the one transfer that may run at a time.
#include "host/edebug.h"
#include "host/emainloop.h"
#include "settings_paths.h"
#include "translate.h"
#include "uptime_main.h"
#include "url_encode.h"
#include "value_listbox.h"

namespace {
eString decimal(int value)
{
    eString text;
    return text.setNum(value, 10);
}

int currentKey(const eComboBox *selector)
{
    const eListBoxEntryText *entry = selector->getCurrent();
    return entry ? entry->getKey() : 0;
}
}  // namespace

void uptimeMain::downloadXML()
{
    // A running transfer turns every further request away; nothing is queued.
    if (parser)
        return;
    list_uptime.clear();
    list_record.clear();

    eString url;
    if (mode == 0) {
        if (servername.empty())
            servername = defaultServerURL;
        url = servername + "/getXML.php?group=" + decimal(last_group_id);
    } else if (mode == 1) {
        url = servername + "/getXML.php?group=" + decimal(currentKey(cb_group));
    } else if (mode == 2) {
        eString name;
        Value_ListBox *entry = vlist->getCurrent();
        if (getFocus() == tf_user) {
            name = tf_user->getText();
        } else if (entry) {
            name = entry->user;
            tf_user->setText(name);  // the input shows whose list was asked for
        } else {
            name = tf_user->getText();
        }
        // Escaped, so that any name asks for exactly that user.
        url = servername + "/getXML.php?user=" + urlEncode(name);
    }
    url += "&limit=" + decimal(currentKey(cb_top));
    eDebug("Download URL=%s", url.c_str());

    parser = new XMLTreeParser("UTF-8");
    int error = 0;
    http = eHTTPConnection::doRequest(url.c_str(), eApp, &error);
    if (!http) {
        XMLTransferDone(error);
        return;
    }
    status->setText(translate("downloading XML..."));
    http->transferDone.connect(sigc::mem_fun(*this, &uptimeMain::XMLTransferDone));
    http->createDataSink.connect(sigc::mem_fun(*this, &uptimeMain::createXMLDataSink));
    http->start();
}

eHTTPDataSource *uptimeMain::createXMLDataSink(eHTTPConnection *connection)
{
    sink = new eHTTPDownloadXML(connection, *parser);
    return sink;
}
