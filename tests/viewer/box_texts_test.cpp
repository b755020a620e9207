// The texts of the information box and the details box.
#include <gtest/gtest.h>

#include "box_texts.h"
#include "host/ewindow.h"
#include "value_listbox.h"

// Checks the texts of the two message boxes: the information box shows the three totals unchanged,
// even when empty, then the daemon's state as running or stopping, then the credits; the details
// box names the first group whose id matches the entry's, and leaves out the Group line when no
// group matches.
TEST(InfoBoxText, TotalsAndDaemonState)
{
    EXPECT_EQ(infoBoxText("1234", "567", "8", true),
              "Quintara\n\nDevices: 1234\nUsers: 567\nGroups: 8\n\nDaemon: running\n\n"
              "WWW & SQL: @Kivu\nDaemon & Plugin: @Dornathe");
    EXPECT_EQ(infoBoxText("", "", "", false),
              "Quintara\n\nDevices: \nUsers: \nGroups: \n\nDaemon: stopping\n\n"
              "WWW & SQL: @Kivu\nDaemon & Plugin: @Dornathe");
}

TEST(DetailsBoxText, GroupLineFromTheFirstMatchingGroup)
{
    eWindow window(0);
    auto *list = new eListBox<Value_ListBox>(&window);
    // 90061 seconds is 1d 01h 01m 01s, and 31557600 is 365 days plus 21600 seconds, so the record
    // shows as 1y 0d 06h 00m.
    auto *entry = new Value_ListBox(list, "upt", {4, "ann", 90061, 31557600, "Linux-2.6", "living room", 3});
    const std::list<grouplist> groups = {{1, "One"}, {3, "Sat"}, {3, "Second Sat"}};
    EXPECT_EQ(detailsBoxText(*entry, groups),
              "User:  ann\nGroup:  Sat\nUptime:  0y 1d 01h 01m\nRecord:  1y 0d 06h 00m\nOS:  Linux-2.6\n"
              "Description:  living room");
    EXPECT_EQ(detailsBoxText(*entry, {{1, "One"}}),
              "User:  ann\nUptime:  0y 1d 01h 01m\nRecord:  1y 0d 06h 00m\nOS:  Linux-2.6\nDescription:  living room");
}
