// The server's command line, by a table of argument lists.
#include "app/server_options.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// Each case gives the arguments, the expected outcome and, for accepted lines, the host and port.
// `what` either labels the case or lists name=value tokens that must appear among the parsed
// limits.
TEST(ServerOptions, ParsesTheCommandLine) {
  using Outcome = OptionsParse::Outcome;
  struct Case {
    std::vector<std::string> arguments;
    Outcome outcome;
    std::string host;
    int port;
    std::string what;  // the field the case is about, as text
  } cases[] = {
      {{"stats.db"}, Outcome::Run, "127.0.0.1", 8080, "defaults"},
      {{"-l", "0.0.0.0:80", "stats.db"}, Outcome::Run, "0.0.0.0", 80, "address and port"},
      {{"-l", "9000", "stats.db"}, Outcome::Run, "127.0.0.1", 9000, "port alone"},
      {{"-l", "[::1]:0", "stats.db"}, Outcome::Run, "::1", 0, "IPv6"},
      {{"stats.db", "-q"}, Outcome::Run, "127.0.0.1", 8080, "option after the file"},
      {{"--max-connections", "500", "stats.db"}, Outcome::Run, "127.0.0.1", 8080, "max-connections=500"},
      {{"--max-connections-per-address=8", "stats.db"}, Outcome::Run, "127.0.0.1", 8080, "per-address=8"},
      {{"--request-timeout-s", "3", "stats.db"}, Outcome::Run, "127.0.0.1", 8080, "timeout=3"},
      {{"--max-request-head-kib", "4", "stats.db"}, Outcome::Run, "127.0.0.1", 8080, "head=4"},
      {{"--wal-checkpoint-mib", "4", "-t", "3", "stats.db"}, Outcome::Run, "127.0.0.1", 8080, "wal=4 threads=3"},
      {{"--cache-mib", "4", "stats.db"}, Outcome::Run, "127.0.0.1", 8080, "cache=4"},
      {{"--reports-per-transaction", "1", "stats.db"}, Outcome::Run, "127.0.0.1", 8080, "batch=1"},
      {{"-h"}, Outcome::Help, "", 0, ""},
      {{}, Outcome::Error, "", 0, "no file"},
      {{"a.db", "b.db"}, Outcome::Error, "", 0, "two files"},
      {{"-l", "host:99999", "stats.db"}, Outcome::Error, "", 0, "port too large"},
      {{"-l", "[::1", "stats.db"}, Outcome::Error, "", 0, "unclosed bracket"},
      {{"-t", "0", "stats.db"}, Outcome::Error, "", 0, "no threads"},
      {{"--max-connections-per-address", "0", "stats.db"}, Outcome::Error, "", 0, "per-address 0"},
      {{"--request-timeout-s", "-1", "stats.db"}, Outcome::Error, "", 0, "negative timeout"},
      {{"--max-request-head-kib", "0", "stats.db"}, Outcome::Error, "", 0, "no head"},
      {{"--max-request-head-kib", "257", "stats.db"}, Outcome::Error, "", 0, "head over 256 KiB"},
      {{"--wal-checkpoint-mib", "1x", "stats.db"}, Outcome::Error, "", 0, "not a number"},
      {{"--cache-mib", "0", "stats.db"}, Outcome::Error, "", 0, "no cache"},
      {{"--reports-per-transaction", "0", "stats.db"}, Outcome::Error, "", 0, "no report a transaction"},
      {{"--reports-per-transaction", "4097", "stats.db"}, Outcome::Error, "", 0, "transactions over 4096 reports"},
      {{"--no-such-option", "stats.db"}, Outcome::Error, "", 0, "unknown option"},
      {{"-l"}, Outcome::Error, "", 0, "missing value"},
  };
  for (const Case &c : cases) {
    std::string label = ::testing::PrintToString(c.arguments);
    OptionsParse parse = parse_server_options(c.arguments);
    // Outcomes are compared as ints, and the parse error is printed beside them. The ASSERT ends
    // the whole test at the first wrong outcome.
    ASSERT_EQ(static_cast<int>(parse.outcome), static_cast<int>(c.outcome)) << label << " " << parse.error;
    if (c.outcome == Outcome::Error) {
      // Every refusal must carry a message.
      EXPECT_FALSE(parse.error.empty()) << label;
    }
    // Help and error cases stop here, because only a Run outcome has options worth reading.
    if (c.outcome != Outcome::Run) continue;
    const ServerOptions &o = parse.options;
    EXPECT_EQ(o.host, c.host) << label;
    EXPECT_EQ(o.port, c.port) << label;
    // Every accepted case names stats.db, whether the file comes before, after or between the
    // options.
    EXPECT_EQ(o.database, "stats.db") << label;
    // The numeric limits are rendered as space-separated name=value tokens, spelled the way the
    // cases' `what` spells them, so "wal=4 threads=3" checks two fields at once.
    std::string fields =
        "max-connections=" + std::to_string(o.max_connections) +
        " per-address=" + std::to_string(o.max_connections_per_address) +
        " timeout=" + std::to_string(o.request_timeout_s) + " head=" + std::to_string(o.max_request_head_kib) +
        " wal=" + std::to_string(o.wal_checkpoint_mib) + " threads=" + std::to_string(o.threads) +
        " cache=" + std::to_string(o.cache_mib) + " batch=" + std::to_string(o.reports_per_transaction);
    // Labels without '=', such as "defaults" or "IPv6", check only the host and port.
    if (c.what.find('=') != std::string::npos) {
      for (size_t start = 0; start < c.what.size();) {
        size_t end = c.what.find(' ', start);
        std::string expected = c.what.substr(start, end - start);
        EXPECT_NE(fields.find(expected), std::string::npos) << label << ": " << fields;
        // When no space follows, end is npos and substr takes the rest. start then jumps to the
        // end of the text to leave the loop.
        start = end == std::string::npos ? c.what.size() : end + 1;
      }
    }
    // Only the case that passes -q expects refusal logging off. Every other accepted line leaves
    // it on by default.
    EXPECT_EQ(o.log_refusals, c.what != "option after the file") << label;
  }
}

// --base-path: one form for each path a proxy may put the site under, and
// a refusal for every text whose links would not come back byte for byte.
TEST(ServerOptions, BasePathIsCheckedAndNormalised) {
  // This path is exactly kMaxBasePathLength characters. It is accepted as it is or with a trailing
  // slash, which is dropped before the length counts, while one more 'a' is refused.
  const std::string longest = "/" + std::string(kMaxBasePathLength - 1, 'a');
  // Accepted paths lose their trailing slashes, and "/" becomes the empty root. Refused are empty
  // or relative text, a leading "//", empty, "." or ".." segments, percent escapes, '?', '#',
  // whitespace, control bytes, backslashes, quotes, angle brackets and non-ASCII bytes. "/..." is
  // a plain name and passes.
  struct Case {
    std::string given;
    const char *expected;  // nullptr: refused
  } cases[] = {
      {"/uptime", "/uptime"},
      {"/uptime/", "/uptime"},
      {"/uptime///", "/uptime"},
      {"/", ""},
      {"/stats/uptime-2.0_x~y", "/stats/uptime-2.0_x~y"},
      {"/a:b@c!$&'()*+,;=", "/a:b@c!$&'()*+,;="},
      {"/...", "/..."},
      {longest, longest.c_str()},
      {longest + "/", longest.c_str()},
      {longest + "a", nullptr},
      {"", nullptr},
      {"uptime", nullptr},
      {"//evil.example", nullptr},
      {"/a//b", nullptr},
      {"/..", nullptr},
      {"/a/../b", nullptr},
      {"/a/./b", nullptr},
      {"/up%74ime", nullptr},
      {"/uptime?x", nullptr},
      {"/uptime#x", nullptr},
      {"/up time", nullptr},
      {"/up\ttime", nullptr},
      {"/up\x7Ftime", nullptr},
      {"/up\\time", nullptr},
      {"/\"x\"", nullptr},
      {"/<b>", nullptr},
      {"/caf\xC3\xA9", nullptr},
  };
  for (const Case &c : cases) {
    OptionsParse parse = parse_server_options({"--base-path", c.given, "stats.db"});
    if (!c.expected) {
      EXPECT_EQ(parse.outcome, OptionsParse::Outcome::Error) << c.given;
      // Every refusal here must mention the option by name in its message.
      EXPECT_NE(parse.error.find("--base-path"), std::string::npos) << c.given << ": " << parse.error;
      continue;
    }
    ASSERT_EQ(parse.outcome, OptionsParse::Outcome::Run) << c.given << ": " << parse.error;
    EXPECT_EQ(parse.options.base_path, c.expected) << c.given;
  }
  // Without the option, the site stays at the root.
  EXPECT_EQ(parse_server_options({"stats.db"}).options.base_path, "") << "the root by default";
}

// The defaults are pinned by value. The usage text must show each option with its argument letter,
// along with the defaults 10000, 64, 10 and 16.
TEST(ServerOptions, DefaultsAreSaneAndNamedInTheUsage) {
  ServerOptions defaults;
  EXPECT_EQ(defaults.max_connections, 10000);
  EXPECT_EQ(defaults.max_connections_per_address, 64);
  EXPECT_EQ(defaults.request_timeout_s, 10);
  EXPECT_EQ(defaults.max_request_head_kib, 16);
  EXPECT_EQ(defaults.cache_mib, 64);
  EXPECT_EQ(defaults.reports_per_transaction, 256);
  std::string usage = server_usage();
  for (const char *name : {"--max-connections N", "--max-connections-per-address N", "--request-timeout-s S",
                           "--max-request-head-kib K", "--wal-checkpoint-mib M", "--reports-per-transaction N",
                           "--cache-mib M", "(default 10000)", "(default 64)", "(default 10)", "(default 16)"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(ServerOptions, TakesEveryListenerInOrderAndTheProxiesItTrusts) {
  using Kind = ListenAddress::Kind;
  // Renders each listener as "kind host port;" in order, so a whole list compares as one string.
  auto text = [](const std::vector<ListenAddress> &listeners) {
    std::string out;
    for (const ListenAddress &l : listeners)
      out += std::string(l.kind == Kind::Http    ? "http"
                         : l.kind == Kind::Https ? "https"
                                                 : "proxy") +
             " " + l.host + " " + std::to_string(l.port) + ";";
    return out;
  };
  struct Case {
    std::vector<std::string> arguments;
    // An empty listeners text marks a line that must be refused.
    std::string listeners;  // as text() writes them; empty when refused
    std::string first;      // host and port of the first HTTP listener
  } cases[] = {
      {{"db"}, "http 127.0.0.1 8080;", "127.0.0.1 8080"},
      {{"-l", "0.0.0.0:80", "--listen", "[::]:80", "db"}, "http 0.0.0.0 80;http :: 80;", "0.0.0.0 80"},
      {{"--tls-listen", "[::]", "--tls-cert", "c.pem", "--tls-key", "k.pem", "-l", "9000", "db"},
       "https :: 8443;http 127.0.0.1 9000;",
       "127.0.0.1 9000"},
      {{"--proxy-listen", "10.0.0.2:8081", "db"}, "proxy 10.0.0.2 8081;", "127.0.0.1 8080"},
      {{"--tls-listen", "0.0.0.0:443", "db"}, "", ""},
      {{"--tls-listen", "0.0.0.0:443", "--tls-cert", "c.pem", "db"}, "", ""},
      {{"--proxy-listen", "[::1", "db"}, "", ""},
  };
  for (const Case &c : cases) {
    std::string label = ::testing::PrintToString(c.arguments);
    OptionsParse parse = parse_server_options(c.arguments);
    if (c.listeners.empty()) {
      EXPECT_EQ(static_cast<int>(parse.outcome), static_cast<int>(OptionsParse::Outcome::Error)) << label;
      continue;
    }
    ASSERT_EQ(static_cast<int>(parse.outcome), static_cast<int>(OptionsParse::Outcome::Run)) << label << parse.error;
    EXPECT_EQ(text(parse.options.listeners), c.listeners) << label;
    EXPECT_EQ(parse.options.host + " " + std::to_string(parse.options.port), c.first) << label;
  }

  // --trusted-proxy repeats into a list in the given order. The second entry is the range
  // fd00::/8, which contains fd00:1::2, and "-" is kept as the access log's name.
  OptionsParse trusting =
      parse_server_options({"--trusted-proxy", "127.0.0.1", "--trusted-proxy", "fd00::/8", "--access-log", "-", "db"});
  ASSERT_EQ(trusting.options.trusted_proxies.size(), 2u);
  EXPECT_TRUE(range_contains(trusting.options.trusted_proxies[1], "fd00:1::2"));
  EXPECT_EQ(trusting.options.access_log, "-");
  // An IPv4 prefix longer than 32 bits, a host name and empty text are each refused.
  for (const char *bad : {"127.0.0.1/33", "proxy.example", ""})
    EXPECT_EQ(static_cast<int>(parse_server_options({"--trusted-proxy", bad, "db"}).outcome),
              static_cast<int>(OptionsParse::Outcome::Error))
        << bad;
}

TEST(ServerOptions, MetricsListenAddress) {
  struct Case {
    std::vector<std::string> arguments;
    bool accepted;
    bool listen;
    std::string host;
    int port;
  } cases[] = {
      {{"stats.db"}, true, false, "127.0.0.1", kDefaultMetricsPort},
      {{"--metrics-listen", "9100", "stats.db"}, true, true, "127.0.0.1", 9100},
      {{"--metrics-listen", "10.1.2.3", "stats.db"}, true, true, "10.1.2.3", kDefaultMetricsPort},
      {{"--metrics-listen=[::1]:0", "-l", "8081", "stats.db"}, true, true, "::1", 0},
      {{"--metrics-listen", "host:70000", "stats.db"}, false, false, "", 0},
      {{"--metrics-listen", "[::1", "stats.db"}, false, false, "", 0},
      {{"stats.db", "--metrics-listen"}, false, false, "", 0},
  };
  for (const Case &c : cases) {
    std::string label = ::testing::PrintToString(c.arguments);
    OptionsParse parse = parse_server_options(c.arguments);
    ASSERT_EQ(parse.outcome == OptionsParse::Outcome::Run, c.accepted) << label << " " << parse.error;
    // A refused line ends its case here, with its fields unchecked.
    if (!c.accepted) continue;
    EXPECT_EQ(parse.options.metrics_listen, c.listen) << label;
    EXPECT_EQ(parse.options.metrics_host, c.host) << label;
    EXPECT_EQ(parse.options.metrics_port, c.port) << label;
  }
  // The public listener stays where -l puts it.
  EXPECT_EQ(parse_server_options({"--metrics-listen", "9100", "-l", "8081", "stats.db"}).options.port, 8081);
}

}  // namespace
}  // namespace quintara
