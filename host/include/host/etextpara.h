// A paragraph of text laid out once into an area and drawn any number of times.
// Paragraphs are reference counted: new gives one reference, destroy() drops one.
#pragma once

#include "host/estring.h"
#include "host/gcolor_font.h"
#include "host/geometry.h"

class eTextPara {
public:
    // Horizontal alignment for realign().
    enum { dirLeft = 0, dirRight = 1, dirCenter = 2, dirBlock = 3 };

    // area: where the text may lie, relative to the point it is later drawn at.
    // start: where the first line begins; (-1, -1) means the area's top left corner.
    explicit eTextPara(eRect area, ePoint start = ePoint(-1, -1));

    void setFont(const gFont &font);
    // Appends text to the paragraph (flags are accepted and ignored).
    void renderString(const eString &text, int flags = 0);
    void realign(int direction);

    eTextPara *grab();  // adds a reference
    void destroy();     // drops a reference; the last one deletes the paragraph

    const eString &getText() const { return text; }
    const gFont &getFont() const { return font; }
    bool hasFont() const { return fontSet; }
    eRect getArea() const { return area; }
    ePoint getStart() const { return start; }
    int getAlignment() const { return alignment; }
    int getReferences() const { return references; }
    // Live paragraphs in this process: lets tests see that entries release theirs.
    static int liveCount();

private:
    ~eTextPara();
    eRect area;
    ePoint start;
    gFont font;
    bool fontSet = false;
    eString text;
    int alignment = dirLeft;
    int references = 1;
};
