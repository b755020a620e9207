// A data sink that feeds an answer's body into an XML tree parser and notes
// whether the parser rejected it (also when the body ends before the document,
// or holds more elements than the download limits allow).
#pragma once

#include "host/ehttp.h"

class XMLTreeParser;

class eHTTPDownloadXML : public eHTTPDataSource {
public:
    eHTTPDownloadXML(eHTTPConnection *connection, XMLTreeParser &parser);
    void haveData(void *data, int len) override;
    bool hasError() const { return error; }

private:
    XMLTreeParser &parser;
    bool error = false;
};
