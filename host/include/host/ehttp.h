// HTTP downloads driven by the host's main loop: no thread, no blocking call.
// doRequest makes a connection, start() runs it; it ends with exactly one emission
// of transferDone (result code: 0 an HTTP answer arrived, otherwise one of the
// error values below), after which the host deletes the connection and its data sink.
#pragma once

#include <map>
#include <sigc++/sigc++.h>

#include "host/estring.h"

class eMainloop;
class eHTTPConnection;

// The receiver of an answer's body; belongs to the connection that asked for it.
class eHTTPDataSource {
public:
    explicit eHTTPDataSource(eHTTPConnection *connection);
    virtual ~eHTTPDataSource();
    // A piece of the body; a call with len 0 marks the end of a complete body.
    virtual void haveData(void *data, int len);
    eHTTPConnection *getConnection() const { return connection; }

protected:
    eHTTPConnection *connection;
};

class eHTTPConnection {
public:
    enum {
        resultOK = 0,
        errorURL = -1,       // malformed URL or a scheme other than http
        errorResolve = -2,   // the host name did not resolve
        errorConnect = -3,   // no connection could be made
        errorTimeout = -4,   // less progress than the low-speed limit for too long, or the whole
                             // transfer over its time (eDownloadLimits)
        errorNoAnswer = -5,  // connection closed without (or during) an answer, or the answer
                             // went over a size limit (eDownloadLimits) and was cut off there
        errorOther = -6,
    };

    // A new, not yet started GET connection for url, or null with *error set
    // (errorURL) when the URL cannot be requested. Name resolution and connection
    // failures arrive later, through transferDone. The transfer keeps the download
    // limits (eDownloadLimits) that the configuration store holds now.
    static eHTTPConnection *doRequest(const char *url, eMainloop *loop, int *error);

    // Begins the transfer; transferDone follows from the main loop, never from start().
    void start();
    // Stops a started transfer at once. An aborted transfer emits no transferDone;
    // the host deletes the connection afterwards. Use it only on a connection that
    // has not finished.
    void abort();

    // When the answer's header is complete (or at the end if there is no body),
    // asks for the receiver of the body; the connection owns what it returns.
    sigc::signal<eHTTPDataSource *(eHTTPConnection *)> createDataSink;
    sigc::signal<void(int)> transferDone;

    int statusCode() const { return code; }  // 0 until an answer arrived
    // From the status line, every control character turned into a blank.
    const eString &reasonPhrase() const { return codeDescr; }
    const eString &getURL() const { return url; }
    // Header fields of the answer, names in lower case.
    const std::map<eString, eString> &getHeaders() const { return headers; }
    eHTTPDataSource *getDataSink() const { return sink; }

    // Started transfers whose transferDone has not been emitted yet.
    static int pendingTransfers();

    struct Impl;

private:
    friend struct Impl;
    explicit eHTTPConnection(const eString &url);
    ~eHTTPConnection();
    eString url;
    int code = 0;
    eString codeDescr;
    std::map<eString, eString> headers;
    eHTTPDataSource *sink = nullptr;
    Impl *impl;
};
