// HTTP transfers on libcurl's multi interface, driven by the host's main loop:
// curl tells which sockets to watch and when to call it back, the loop does the
// waiting. Completion is reported from the loop, once per started transfer.
#include "host/ehttp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "host/edebug.h"
#include "host/edownload_limits.h"
#include "host/emainloop.h"
#include "host/estring.h"

namespace {
const long connectTimeoutMs = 20000;
// The header lines of one answer, 1xx answers included: libcurl bounds each
// line, this bounds their total size in bytes.
const size_t headerLimitBytes = 64 * 1024;
int pending = 0;

// One multi handle for the process, bound to the main loop of the first request.
class CurlDriver {
public:
    static CurlDriver &get(eMainloop *loop)
    {
        static CurlDriver driver(loop);
        return driver;
    }
    CURLM *multi() const { return handle; }
    eMainloop *loop() const { return mainloop; }
    void collectFinished();
    // Every connection not yet deleted, so that those still running when the
    // process ends are taken down with the driver instead of being lost.
    std::set<eHTTPConnection *> live;
    bool closing = false;  // the process ends: no loop will run again

private:
    explicit CurlDriver(eMainloop *loop);
    ~CurlDriver();
    static int onSocketChange(CURL *, curl_socket_t s, int what, void *self, void *);
    static int onTimerChange(CURLM *, long timeout_ms, void *self);
    void act(curl_socket_t s, int flags);

    eMainloop *mainloop;
    CURLM *handle;
    eTimer timer;
    std::map<curl_socket_t, std::unique_ptr<eSocketNotifier>> watches;
};
}  // namespace

struct eHTTPConnection::Impl {
    CurlDriver *driver = nullptr;
    CURL *easy = nullptr;
    bool started = false;
    bool finished = false;
    bool aborted = false;
    bool sinkAsked = false;
    int inCallback = 0;  // curl is calling us: no curl_multi_* calls now
    size_t bodyLimit = 0;
    size_t headerBytes = 0;
    size_t bodyBytes = 0;
    const char *overLimit = nullptr;  // which part of the answer was too large, if one was

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static void askForSink(eHTTPConnection *c);
    static void finish(eHTTPConnection *c, int result);
    static void dispose(eHTTPConnection *c);
    static void destroyNow(eHTTPConnection *c, CURLM *multi);
};

CurlDriver::CurlDriver(eMainloop *loop) : mainloop(loop), handle(nullptr), timer(loop)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    handle = curl_multi_init();
    curl_multi_setopt(handle, CURLMOPT_SOCKETFUNCTION, &CurlDriver::onSocketChange);
    curl_multi_setopt(handle, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(handle, CURLMOPT_TIMERFUNCTION, &CurlDriver::onTimerChange);
    curl_multi_setopt(handle, CURLMOPT_TIMERDATA, this);
    timer.timeout.connect([this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlDriver::~CurlDriver()
{
    closing = true;
    std::set<eHTTPConnection *> remaining;
    remaining.swap(live);
    for (eHTTPConnection *c : remaining)
        eHTTPConnection::Impl::destroyNow(c, handle);
    watches.clear();
    curl_multi_cleanup(handle);
}

int CurlDriver::onSocketChange(CURL *, curl_socket_t s, int what, void *self, void *)
{
    auto *driver = static_cast<CurlDriver *>(self);
    auto at = driver->watches.find(s);
    if (what == CURL_POLL_REMOVE) {
        if (at != driver->watches.end()) {
            // The watch may be the one whose callback runs right now: let it go later.
            at->second->stop();
            eSocketNotifier *old = at->second.release();
            driver->watches.erase(at);
            if (driver->closing)
                delete old;
            else
                driver->mainloop->post([old] { delete old; });
        }
        return 0;
    }
    int events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        events |= eSocketNotifier::Read;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        events |= eSocketNotifier::Write;
    if (at == driver->watches.end()) {
        auto watch = std::make_unique<eSocketNotifier>(driver->mainloop, int(s), events);
        watch->activated.connect([driver, s](int revents) {
            int flags = 0;
            if (revents & (eSocketNotifier::Read | eSocketNotifier::Hungup))
                flags |= CURL_CSELECT_IN;
            if (revents & eSocketNotifier::Write)
                flags |= CURL_CSELECT_OUT;
            if (revents & eSocketNotifier::Error)
                flags |= CURL_CSELECT_ERR;
            driver->act(s, flags);
        });
        driver->watches[s] = std::move(watch);
    } else {
        at->second->setRequested(events);
        at->second->start();
    }
    return 0;
}

int CurlDriver::onTimerChange(CURLM *, long timeout_ms, void *self)
{
    auto *driver = static_cast<CurlDriver *>(self);
    if (timeout_ms < 0)
        driver->timer.stop();
    else
        driver->timer.start(int(std::min(timeout_ms, 24L * 3600 * 1000)), true);
    return 0;
}

void CurlDriver::act(curl_socket_t s, int flags)
{
    int running = 0;
    curl_multi_socket_action(handle, s, flags, &running);
    collectFinished();
}

static int resultFromCurl(CURLcode code, CURL *easy)
{
    switch (code) {
    case CURLE_OK:
        return eHTTPConnection::resultOK;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return eHTTPConnection::errorURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return eHTTPConnection::errorResolve;
    case CURLE_COULDNT_CONNECT:
        return eHTTPConnection::errorConnect;
    case CURLE_OPERATION_TIMEDOUT: {
        // A time-out before the connection stood means no connection could be made.
        curl_off_t connected = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
        return connected == 0 ? eHTTPConnection::errorConnect : eHTTPConnection::errorTimeout;
    }
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FILESIZE_EXCEEDED:  // the announced length is over the body limit
        return eHTTPConnection::errorNoAnswer;
    default:
        return eHTTPConnection::errorOther;
    }
}

void CurlDriver::collectFinished()
{
    std::vector<std::pair<eHTTPConnection *, int>> done;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(handle, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        eHTTPConnection *connection = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char **>(&connection));
        int result = resultFromCurl(message->data.result, easy);
        eDebug("[http] %s finished: curl %d (%s), result %d", connection->getURL().c_str(), int(message->data.result),
               curl_easy_strerror(message->data.result), result);
        curl_multi_remove_handle(handle, easy);
        done.emplace_back(connection, result);
    }
    for (auto &[connection, result] : done)
        eHTTPConnection::Impl::finish(connection, result);
}

eHTTPDataSource::eHTTPDataSource(eHTTPConnection *c) : connection(c) {}

eHTTPDataSource::~eHTTPDataSource() = default;

void eHTTPDataSource::haveData(void *, int) {}

eHTTPConnection::eHTTPConnection(const eString &address) : url(address), impl(new Impl) {}

eHTTPConnection::~eHTTPConnection()
{
    if (impl->driver)
        impl->driver->live.erase(this);
    delete sink;
    if (impl->easy)
        curl_easy_cleanup(impl->easy);
    delete impl;
}

// The URL as it can go on the wire: callers put user input in unchanged, so
// blanks, control characters, bytes outside ASCII and the few characters a URL
// may not hold are percent-encoded here; everything else ("&", "+", "%") stays.
static std::string wireForm(const std::string &url)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"<>\\^`{|}", c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

eHTTPConnection *eHTTPConnection::doRequest(const char *address, eMainloop *loop, int *error)
{
    int ignored = 0;
    if (!error)
        error = &ignored;
    CURLU *parsed = curl_url();
    CURLUcode bad =
        curl_url_set(parsed, CURLUPART_URL, wireForm(address ? address : "").c_str(), CURLU_NON_SUPPORT_SCHEME);
    char *scheme = nullptr;
    if (!bad)
        bad = curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    bool http = !bad && scheme && eString(scheme) == "http";
    char *normalised = nullptr;
    if (http)
        curl_url_get(parsed, CURLUPART_URL, &normalised, 0);
    curl_free(scheme);
    curl_url_cleanup(parsed);
    if (!http || !normalised) {
        curl_free(normalised);
        *error = errorURL;
        return nullptr;
    }

    CurlDriver &driver = CurlDriver::get(loop ? loop : eApp);
    eDownloadLimits limits = eDownloadLimits::configured();
    auto *c = new eHTTPConnection(address);
    c->impl->driver = &driver;
    c->impl->bodyLimit = size_t(limits.bodyBytes);
    driver.live.insert(c);
    CURL *easy = curl_easy_init();
    c->impl->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, normalised);
    curl_free(normalised);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, c);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // the box talks to its server directly
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(limits.lowSpeedBytesPerSecond));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(limits.lowSpeedSeconds));
    // The whole transfer, connecting included: a server that sends just fast
    // enough for the rate limit still ends here, with the same errorTimeout.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, long(limits.transferSeconds));
    // Refuses an answer that announces a longer body at once; onBody counts the rest.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.bodyBytes));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "quintara-host/1");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, c);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, c);
    *error = 0;
    return c;
}

void eHTTPConnection::start()
{
    if (impl->started || impl->aborted)
        return;
    impl->started = true;
    ++pending;
    CURLMcode added = curl_multi_add_handle(impl->driver->multi(), impl->easy);
    if (added != CURLM_OK) {
        // Still reported from the loop, never from inside start().
        impl->driver->loop()->post([this] { Impl::finish(this, errorOther); });
    }
}

void eHTTPConnection::abort()
{
    if (impl->aborted || impl->finished)
        return;
    impl->aborted = true;
    if (!impl->started) {
        Impl::dispose(this);
        return;
    }
    --pending;
    if (impl->inCallback)
        return;  // the body callback sees the flag and makes curl stop; collectFinished disposes
    curl_multi_remove_handle(impl->driver->multi(), impl->easy);
    Impl::dispose(this);
}

int eHTTPConnection::pendingTransfers()
{
    return pending;
}

void eHTTPConnection::Impl::destroyNow(eHTTPConnection *c, CURLM *multi)
{
    if (c->impl->started && !c->impl->finished && !c->impl->aborted)
        curl_multi_remove_handle(multi, c->impl->easy);
    c->impl->driver = nullptr;  // the driver is going: it forgets its connections itself
    delete c;
}

void eHTTPConnection::Impl::dispose(eHTTPConnection *c)
{
    c->impl->driver->loop()->post([c] { delete c; });
}

void eHTTPConnection::Impl::askForSink(eHTTPConnection *c)
{
    if (c->impl->sinkAsked)
        return;
    c->impl->sinkAsked = true;
    ++c->impl->inCallback;
    c->sink = c->createDataSink.emit(c);
    --c->impl->inCallback;
}

// The reason phrase as the host hands it on: each control character becomes a
// blank.
static eString printableText(const eString &text)
{
    eString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (size_t control = controlCharacterLength(text, i)) {
            out += ' ';
            i += control;
        } else {
            out += text[i++];
        }
    }
    return out;
}

size_t eHTTPConnection::Impl::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *c = static_cast<eHTTPConnection *>(self);
    c->impl->headerBytes += size * count;
    if (c->impl->headerBytes > headerLimitBytes) {
        c->impl->overLimit = "header";
        return 0;
    }
    eString line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new status line (after a 1xx answer there is another): "HTTP/1.1 404 Not Found".
        c->headers.clear();
        size_t space = line.find(' ');
        c->code = 0;
        c->codeDescr.clear();
        if (space != eString::npos) {
            size_t digits = space + 1;
            size_t end = digits;
            while (end < line.size() && std::isdigit((unsigned char)line[end]))
                ++end;
            if (end > digits)
                c->code = std::stoi(line.substr(digits, std::min<size_t>(end - digits, 3)));
            if (end < line.size() && line[end] == ' ')
                c->codeDescr = printableText(line.substr(end + 1));
        }
    } else if (line.empty()) {
        if (c->code >= 200)
            askForSink(c);
    } else if (size_t colon = line.find(':'); colon != eString::npos) {
        eString name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        size_t value = line.find_first_not_of(" \t", colon + 1);
        c->headers[name] = value == eString::npos ? eString() : eString(line.substr(value));
    }
    return c->impl->aborted ? 0 : size * count;
}

size_t eHTTPConnection::Impl::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *c = static_cast<eHTTPConnection *>(self);
    if (c->impl->aborted)
        return 0;
    c->impl->bodyBytes += size * count;
    if (c->impl->bodyBytes > c->impl->bodyLimit) {
        // Nothing of it reaches the sink: the transfer ends here, unfinished.
        c->impl->overLimit = "body";
        return 0;
    }
    askForSink(c);
    if (c->sink && size * count > 0) {
        ++c->impl->inCallback;
        c->sink->haveData(data, int(size * count));
        --c->impl->inCallback;
    }
    return c->impl->aborted ? 0 : size * count;
}

void eHTTPConnection::Impl::finish(eHTTPConnection *c, int result)
{
    Impl *impl = c->impl;
    if (impl->finished)
        return;
    impl->finished = true;
    if (impl->aborted) {  // stopped from inside one of our callbacks
        dispose(c);
        return;
    }
    if (impl->overLimit) {
        // Cut off by the host: only part of the answer was taken.
        eDebug("[http] %s: the answer's %s went over its limit", c->url.c_str(), impl->overLimit);
        result = errorNoAnswer;
    }
    if (result == resultOK) {
        askForSink(c);  // an answer without a body still gets its receiver
        if (c->sink)
            c->sink->haveData(nullptr, 0);
    }
    --pending;
    c->transferDone.emit(result);
    dispose(c);
}
