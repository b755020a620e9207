// Lines of the settings file and how every reader in the system decides them:
// the keyword that wins and the value it takes. Shared by the daemon's and the
// viewer's test suites, so both readers are held to the same line rules.
#pragma once

namespace settings_cases {

struct lineCase {
    const char *line;     // one line as read, with its line end if any
    const char *keyword;  // the deciding keyword, "" when the line is ignored
    const char *value;    // the value taken (unused when ignored)
};

// Only lines whose decision is the same for both readers: no MORVO_ON (the
// viewer does not know it) and no line longer than either reader's buffer.
inline const lineCase lines[] = {
    {"USERNAME=bob\n", "USERNAME", "bob"},
    {"USERNAME=bob", "USERNAME", "bob"},
    {"USERNAME=bob\r\n", "USERNAME", "bob"},
    {"USERNAME = bob\n", "USERNAME", " bob"},
    {"USERNAME=\tbob \n", "USERNAME", "\tbob "},
    {"PASSNAME=a=b\n", "PASSNAME", "a"},
    {"SERVERNAME=http://stats.example:8080/up\n", "SERVERNAME", "http://stats.example:8080/up"},
    {"#SERVERNAME=http://host\n", "SERVERNAME", "http://host"},
    {"==USERNAME==bob==\n", "USERNAME", "bob"},
    {"USERNAME\r=bob\n", "USERNAME", "bob"},
    {"MY_GROUPID=5\n", "GROUPID", "5"},
    {"USERNAME_GROUPID=5\n", "GROUPID", "5"},
    {"PASSNAMEUSERNAME=x\n", "USERNAME", "x"},
    {"DESCRIPTION_SERVERNAME=x\n", "SERVERNAME", "x"},
    {"DEBUGMODE_SERVERNAME=x\n", "DEBUGMODE", "x"},
    {"INTERVAL=5\n", "INTERVAL", "5"},
    {"DEBUGMODE=2\n", "DEBUGMODE", "2"},
    {"DESCRIPTION=my box\n", "DESCRIPTION", "my box"},
    {"GROUPID= 7\n", "GROUPID", " 7"},
    {"USERNAME=\n", "", ""},
    {"USERNAME=", "", ""},
    {"USERNAME==\r\n", "", ""},
    {"USERNAME\n", "", ""},
    {"\n", "", ""},
    {"", "", ""},
    {"=\r\n", "", ""},
    {"username=bob\n", "", ""},
    {"USER NAME=bob\n", "", ""},
    {"NAME=bob\n", "", ""},
    {"# a comment line\n", "", ""},
};

}  // namespace settings_cases
