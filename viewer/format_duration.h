// Seconds as the duration text of the ranking list and the details box.
#pragma once

#include "host/estring.h"

// "%dd %02dh %02dm", or with showYears "%dy %dd %02dh %02dm" (365.25-day years,
// day of year modulo 365). Divisions truncate toward zero, so negative seconds
// make every part negative.
eString formatDuration(int seconds, int showYears);
