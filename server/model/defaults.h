// The server's defaults, each defined here once: the options and the
// settings of each role start from them, the help text prints them, and the
// README states the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quintara {

// Where the server listens unless told otherwise.
constexpr const char *kDefaultListenHost = "127.0.0.1";
constexpr int kDefaultListenPort = 8080;
constexpr int kDefaultTlsListenPort = 8443;  // a --tls-listen address without a port

// The HTTP layer.
constexpr int kDefaultThreads = 2;                    // event loops answering requests
constexpr int kDefaultMaxConnections = 10000;         // open connections in all
constexpr int kDefaultMaxConnectionsPerAddress = 64;  // open connections from one client address
constexpr int kDefaultRequestTimeoutSeconds = 10;     // to send a whole request
constexpr int kDefaultMaxRequestHeadKib = 16;         // a request head's size, up to its blank line
constexpr size_t kMaxRequestBodyBytes = 4096;         // nothing served takes a body; larger ones are refused

// The metrics listener (--metrics-listen), apart from the public ones: its
// port when only an address is given, and the connections it keeps open at
// most, enough for a few scrapers.
constexpr int kDefaultMetricsPort = 9180;
constexpr int kMetricsListenerConnections = 16;

// The store.
constexpr int kDefaultWalCheckpointMib = 16;        // the write-ahead log's size before a checkpoint
constexpr int kDefaultReportsPerTransaction = 256;  // the group commit's largest batch
constexpr int kMaxReportsPerTransaction = 4096;

// How often the server looks for changes quintara-admin made to the
// database: they show in its pages and documents within this.
constexpr int kAdminChangePollMilliseconds = 250;

// What a report may do. Groups: without a groups file, reports make new ones
// up to this many in all.
constexpr int kDefaultMaxGroups = 64;
// Uptimes: a box's uptime may exceed its last one plus the time since its
// last report by this much (a report held up by the network, a server clock
// set back), and a box's first report may claim at most 20 years.
constexpr int64_t kDefaultUptimeSlackSeconds = 3600;
constexpr int64_t kMaxFirstUptimeSeconds = 20 * 31557600LL;
// Wrong passwords a minute, for one user and from one client address.
constexpr int kDefaultWrongPasswordsPerUser = 10;
constexpr int kDefaultWrongPasswordsPerAddress = 10;
constexpr int64_t kWrongPasswordPeriodSeconds = 60;
// Reports that add a box (and its user, when new) an hour from one address.
constexpr int kDefaultRegistrationsPerAddress = 20;
constexpr int64_t kRegistrationPeriodSeconds = 3600;
// Addresses, and user names, each of those limits keeps count of at most; the
// one counted least recently is forgotten first (about 150 bytes each).
constexpr int kDefaultMaxTrackedClients = 16384;

// The documents, pages and JSON kept rendered, by the bytes they hold.
constexpr int kDefaultCacheMib = 64;
// Bodies shorter than this are sent plain whatever the client accepts: gzip's
// header and trailer would eat most of what it saves.
constexpr size_t kMinGzipBytes = 256;

// The path the site is served under (--base-path): none by default, and at
// most this long, which leaves every address of the site far below a
// request target's bound.
constexpr const char *kDefaultBasePath = "";
constexpr size_t kMaxBasePathLength = 200;

// Lists: the viewer's Top selector offers 10 to 100, and the pages follow it.
constexpr int kDefaultListLength = 10;
constexpr int kMaxListLength = 100;
constexpr int kMaxBoxesOfUser = 100;  // boxes on a user's page, the latest reports first
constexpr int kMaxBootsShown = 100;   // boots on a box's page, the latest ones
constexpr int kUsersPerPage = 100;    // names on a page of the list of users, in name order
// The Atom feeds: the newest events of a user's boxes or of a group's, a
// group's told from its boxes with the best records.
constexpr int kMaxFeedEntries = 50;
constexpr int kMaxFeedBoxes = 100;

// Search (/search?q=): the index holds runs of three characters, so a shorter
// text could only be answered by reading every row; a longer one than this is
// refused rather than cut. Each kind of result stops at its bound, and a
// results page is trusted for a short while only, since a box's new
// description moves no counter the search could be stamped with.
constexpr int kMinSearchCharacters = 3;
constexpr size_t kMaxSearchBytes = 100;
constexpr int kMaxSearchResults = 50;  // users, and boxes
constexpr int64_t kSearchLifetimeSeconds = 60;

}  // namespace quintara
