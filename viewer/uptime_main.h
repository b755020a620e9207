// The viewer's window: all of its state, the widgets it creates and the slots it
// connects to host signals. Its operations live in one file per job in viewer/.
#pragma once

#include <list>

#include "host/ebutton.h"
#include "host/ecombobox.h"
#include "host/ehttp.h"
#include "host/ehttp_download_xml.h"
#include "host/elabel.h"
#include "host/elistbox.h"
#include "host/estatusbar.h"
#include "host/estring.h"
#include "host/etextinputfield.h"
#include "host/ewindow.h"
#include "host/xmltree.h"
#include "records.h"

class Value_ListBox;

class uptimeMain : public eWindow {
public:
    uptimeMain();
    ~uptimeMain() override;

    int readConfFile();
    void downloadXML();
    eHTTPDataSource *createXMLDataSink(eHTTPConnection *connection);
    void XMLTransferDone(int result);
    void setError(int result);
    void fill_vlist();
    void fill_combo_top(int n);
    void fill_combo_group();
    int eventHandler(const eWidgetEvent &event) override;
    void vlistSelected(Value_ListBox *entry);

    // The state, in declaration order; open to the viewer's operations and its tests.
    std::list<grouplist> list_group;
    std::list<valuelist> list_uptime;
    std::list<valuelist> list_record;
    eString username;
    eString servername;
    eString stat_users;
    eString stat_devices;
    eString stat_groups;
    int mode = 0;  // 0 start-up, 1 group, 2 user
    int sort = 0;  // 0 uptime ranking, 1 record ranking
    int last_group_id = 0;
    eButton *bt_red = nullptr;
    eButton *bt_green = nullptr;
    eButton *bt_yellow = nullptr;
    eComboBox *cb_group = nullptr;
    eComboBox *cb_top = nullptr;
    eTextInputField *tf_user = nullptr;
    eLabel *lb_group = nullptr;
    eLabel *lb_user = nullptr;
    eLabel *lb_top = nullptr;
    eLabel *lb_nr = nullptr;
    eLabel *lb_value = nullptr;
    eLabel *lb_name = nullptr;
    eStatusBar *status = nullptr;
    eListBox<Value_ListBox> *vlist = nullptr;
    eHTTPConnection *http = nullptr;
    XMLTreeParser *parser = nullptr;
    eHTTPDownloadXML *sink = nullptr;
};
