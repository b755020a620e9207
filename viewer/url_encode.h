// Percent-encoding of a text put into a request URL.
#pragma once

#include "host/estring.h"

// Every byte outside A-Z, a-z, 0-9 and "-._~" becomes %XX with upper-case hex
// digits; the others stay.
eString urlEncode(const eString &text);
