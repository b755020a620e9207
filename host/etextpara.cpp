// Text paragraphs: laid-out text with a font and an alignment, shared by reference.
#include "host/etextpara.h"

namespace {
int live = 0;
}

eTextPara::eTextPara(eRect paraArea, ePoint startPoint) : area(paraArea), start(startPoint)
{
    ++live;
}

eTextPara::~eTextPara()
{
    --live;
}

void eTextPara::setFont(const gFont &f)
{
    font = f;
    fontSet = true;
}

void eTextPara::renderString(const eString &string, int)
{
    text += string;
}

void eTextPara::realign(int direction)
{
    alignment = direction;
}

eTextPara *eTextPara::grab()
{
    ++references;
    return this;
}

void eTextPara::destroy()
{
    if (--references == 0)
        delete this;
}

int eTextPara::liveCount()
{
    return live;
}
