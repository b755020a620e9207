// Numbers in the statistics document: signed decimal text read from its start.
#pragma once

#include "host/estring.h"

// Leading white space is skipped, an optional sign and the digits after it are
// taken, the rest ignored; no digits give 0, and a number outside the 32-bit
// range gives the nearest 32-bit limit.
int decimalTextToInt(const eString &text);
