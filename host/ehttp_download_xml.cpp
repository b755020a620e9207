// The data sink that parses an answer's body as XML while it arrives.
#include "host/ehttp_download_xml.h"

#include "host/edebug.h"
#include "host/edownload_limits.h"
#include "host/xmltree.h"

eHTTPDownloadXML::eHTTPDownloadXML(eHTTPConnection *c, XMLTreeParser &treeParser)
    : eHTTPDataSource(c),
      parser(treeParser)
{
    eDownloadLimits limits = eDownloadLimits::configured();
    parser.setElementLimit(limits.xmlElements);
    parser.setNameLimit(limits.xmlNames);
    parser.setDepthLimit(limits.xmlDepth);
    parser.setMarkupLimit(limits.xmlMarkupBytes);
}

void eHTTPDownloadXML::haveData(void *data, int len)
{
    if (error)
        return;
    // len 0 is the end of the body: an unfinished document is an error too.
    if (!parser.parse(static_cast<const char *>(data), len, len == 0)) {
        error = true;
        eDebug("[xml] parse error: %s (line %d)", parser.errorString().c_str(), parser.errorLine());
    }
}
