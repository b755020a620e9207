// Translated texts: the C library's catalogue lookup, as the viewer uses it.
#pragma once

#include <clocale>
#include <libintl.h>
