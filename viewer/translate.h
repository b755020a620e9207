// Translated texts: a literal looked up in the default text domain under
// LC_MESSAGES right before it is shown.
#pragma once

#include "host/i18n.h"

inline const char *translate(const char *text)
{
    return dcgettext(nullptr, text, LC_MESSAGES);
}
