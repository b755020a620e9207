// The limits every download of the host keeps, whatever the server sends: the
// size of the answer, the least rate of progress, and the elements of an XML
// tree built from it. Each is an integer in the host's configuration store
// (eConfig); a missing key, or a value below 1, keeps the default.
#pragma once

struct eDownloadLimits {
    // Bytes of an answer's body; one byte more ends the transfer with errorNoAnswer.
    static constexpr int defaultBodyBytes = 4 * 1024 * 1024;
    // A transfer that moves fewer bytes per second than this for that many
    // seconds in a row ends with errorTimeout (libcurl's low-speed limit).
    static constexpr int defaultLowSpeedBytesPerSecond = 100;
    static constexpr int defaultLowSpeedSeconds = 20;

    static constexpr const char *bodyBytesKey = "/host/http/max_body_bytes";
    static constexpr const char *lowSpeedBytesPerSecondKey = "/host/http/low_speed_bytes_per_second";
    static constexpr const char *lowSpeedSecondsKey = "/host/http/low_speed_seconds";
    // Elements of the tree a download is parsed into (XMLTreeParser::setElementLimit).
    static constexpr const char *xmlElementsKey = "/host/xml/max_elements";

    int bodyBytes = defaultBodyBytes;
    int lowSpeedBytesPerSecond = defaultLowSpeedBytesPerSecond;
    int lowSpeedSeconds = defaultLowSpeedSeconds;
    int xmlElements;

    eDownloadLimits();
    // The limits the configuration store holds now.
    static eDownloadLimits configured();
};
