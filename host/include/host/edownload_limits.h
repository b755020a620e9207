// The limits every download of the host keeps, whatever the server sends: the
// size of the answer, the least rate of progress, the time the whole transfer
// may take, and the elements and markup of an XML tree built from it. Each is
// an integer in the host's configuration store (eConfig); a missing key, or a
// value below 1, keeps the default.
#pragma once

struct eDownloadLimits {
    // Bytes of an answer's body; one byte more ends the transfer with errorNoAnswer.
    static constexpr int defaultBodyBytes = 4 * 1024 * 1024;
    // A transfer that moves fewer bytes per second than this for that many
    // seconds in a row ends with errorTimeout (libcurl's low-speed limit).
    static constexpr int defaultLowSpeedBytesPerSecond = 100;
    static constexpr int defaultLowSpeedSeconds = 20;
    // A transfer still running this many seconds after it started ends with
    // errorTimeout, however steadily its bytes come: the rate limit alone lets
    // a server that sends just above it hold the one download for hours.
    static constexpr int defaultTransferSeconds = 60;

    static constexpr const char *bodyBytesKey = "/host/http/max_body_bytes";
    static constexpr const char *lowSpeedBytesPerSecondKey = "/host/http/low_speed_bytes_per_second";
    static constexpr const char *lowSpeedSecondsKey = "/host/http/low_speed_seconds";
    static constexpr const char *transferSecondsKey = "/host/http/max_transfer_seconds";
    // Elements and attributes of the tree a download is parsed into
    // (XMLTreeParser::setElementLimit), its different element names
    // (setNameLimit), its depth (setDepthLimit) and its longest tag (setMarkupLimit).
    static constexpr const char *xmlElementsKey = "/host/xml/max_elements";
    static constexpr const char *xmlNamesKey = "/host/xml/max_names";
    static constexpr const char *xmlDepthKey = "/host/xml/max_depth";
    static constexpr const char *xmlMarkupBytesKey = "/host/xml/max_markup_bytes";

    int bodyBytes = defaultBodyBytes;
    int lowSpeedBytesPerSecond = defaultLowSpeedBytesPerSecond;
    int lowSpeedSeconds = defaultLowSpeedSeconds;
    int transferSeconds = defaultTransferSeconds;
    int xmlElements;
    int xmlNames;
    int xmlDepth;
    int xmlMarkupBytes;

    eDownloadLimits();
    // The limits the configuration store holds now.
    static eDownloadLimits configured();
};
