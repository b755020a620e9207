// The viewer's statistics document reader on the host's XML tree: any body
// the server sends is parsed and read safely, and the same body read in
// pieces, as the network delivers it, gives the same document.
#include <algorithm>
#include <cstdint>
#include <list>
#include <string>

#include "fuzz_check.h"
#include "host/xmltree.h"
#include "viewer/document_reader.h"

namespace {

struct Document {
    bool wellFormed = false;
    eString devices, users, groups;
    std::list<grouplist> groupList;
    std::list<valuelist> uptimeList, recordList;
};

// Parses the body as the host's XML sink does, in pieces of pieceSize bytes
// and an empty last one, then reads the tree in mode.
Document read(const uint8_t *data, size_t size, size_t pieceSize, int mode)
{
    Document document;
    XMLTreeParser parser("UTF-8");
    for (size_t at = 0; at < size; at += pieceSize)
        parser.parse(reinterpret_cast<const char *>(data + at), int(std::min(pieceSize, size - at)), false);
    parser.parse("", 0, true);
    document.wellFormed = !parser.hasError();
    // The viewer reads only a well-formed document, but a tree cut short by
    // an error must be safe to walk as well.
    readStatisticsDocument(parser.rootNode(), mode,
                           {document.devices, document.users, document.groups, document.groupList, document.uptimeList,
                            document.recordList});
    return document;
}

// Each entry's rank is its place in its own list.
void checkRanks(const std::list<valuelist> &list)
{
    int nr = 0;
    for (const valuelist &entry : list)
        FUZZ_CHECK(entry.nr == ++nr);
}

bool sameEntries(const std::list<valuelist> &a, const std::list<valuelist> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const valuelist &x, const valuelist &y) {
        return x.nr == y.nr && x.user == y.user && x.uptime == y.uptime && x.record == y.record && x.os == y.os &&
               x.des == y.des && x.group == y.group;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The start-up request (mode 0) in one piece, a group request (mode 1)
    // in small pieces whose size depends on the body.
    Document whole = read(data, size, size ? size : 1, 0);
    Document pieces = read(data, size, 1 + size % 7, 1);

    checkRanks(whole.uptimeList);
    checkRanks(whole.recordList);
    FUZZ_CHECK(pieces.groupList.empty());
    FUZZ_CHECK(whole.wellFormed == pieces.wellFormed);
    if (!whole.wellFormed)
        return 0;
    FUZZ_CHECK(whole.devices == pieces.devices && whole.users == pieces.users && whole.groups == pieces.groups);
    FUZZ_CHECK(sameEntries(whole.uptimeList, pieces.uptimeList));
    FUZZ_CHECK(sameEntries(whole.recordList, pieces.recordList));
    return 0;
}
