// The two records the viewer keeps the server's answers in: a group of users and
// one entry of a ranking.
#pragma once

#include "host/estring.h"

struct grouplist {
    int id = 0;    // the group's key in the group selector; ranking entries name it in group
    eString desc;  // the group's name as shown
};

struct valuelist {
    int nr = 0;  // rank: 1-based position among the elements of its own list in the document
    eString user;
    int uptime = 0;  // seconds
    int record = 0;  // best uptime ever reported, seconds
    eString os;
    eString des;    // the receiver's description
    int group = 0;  // id of the user's group
};
