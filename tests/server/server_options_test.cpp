// The server's command line, by a table of argument lists.
#include "app/server_options.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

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
      {{"--no-such-option", "stats.db"}, Outcome::Error, "", 0, "unknown option"},
      {{"-l"}, Outcome::Error, "", 0, "missing value"},
  };
  for (const Case &c : cases) {
    std::string label = ::testing::PrintToString(c.arguments);
    OptionsParse parse = parse_server_options(c.arguments);
    ASSERT_EQ(static_cast<int>(parse.outcome), static_cast<int>(c.outcome)) << label << " " << parse.error;
    if (c.outcome == Outcome::Error) {
      EXPECT_FALSE(parse.error.empty()) << label;
    }
    if (c.outcome != Outcome::Run) continue;
    const ServerOptions &o = parse.options;
    EXPECT_EQ(o.host, c.host) << label;
    EXPECT_EQ(o.port, c.port) << label;
    EXPECT_EQ(o.database, "stats.db") << label;
    std::string fields = "max-connections=" + std::to_string(o.max_connections) +
                         " per-address=" + std::to_string(o.max_connections_per_address) +
                         " timeout=" + std::to_string(o.request_timeout_s) +
                         " head=" + std::to_string(o.max_request_head_kib) +
                         " wal=" + std::to_string(o.wal_checkpoint_mib) + " threads=" + std::to_string(o.threads) +
                         " cache=" + std::to_string(o.cache_mib);
    if (c.what.find('=') != std::string::npos) {
      for (size_t start = 0; start < c.what.size();) {
        size_t end = c.what.find(' ', start);
        std::string expected = c.what.substr(start, end - start);
        EXPECT_NE(fields.find(expected), std::string::npos) << label << ": " << fields;
        start = end == std::string::npos ? c.what.size() : end + 1;
      }
    }
    EXPECT_EQ(o.log_refusals, c.what != "option after the file") << label;
  }
}

// --base-path: one form for each path a proxy may put the site under, and
// a refusal for every text whose links would not come back byte for byte.
TEST(ServerOptions, BasePathIsCheckedAndNormalised) {
  const std::string longest = "/" + std::string(kMaxBasePathLength - 1, 'a');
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
      EXPECT_NE(parse.error.find("--base-path"), std::string::npos) << c.given << ": " << parse.error;
      continue;
    }
    ASSERT_EQ(parse.outcome, OptionsParse::Outcome::Run) << c.given << ": " << parse.error;
    EXPECT_EQ(parse.options.base_path, c.expected) << c.given;
  }
  EXPECT_EQ(parse_server_options({"stats.db"}).options.base_path, "") << "the root by default";
}

TEST(ServerOptions, DefaultsAreSaneAndNamedInTheUsage) {
  ServerOptions defaults;
  EXPECT_EQ(defaults.max_connections, 10000);
  EXPECT_EQ(defaults.max_connections_per_address, 64);
  EXPECT_EQ(defaults.request_timeout_s, 10);
  EXPECT_EQ(defaults.max_request_head_kib, 16);
  EXPECT_EQ(defaults.cache_mib, 64);
  std::string usage = server_usage();
  for (const char *name :
       {"--max-connections N", "--max-connections-per-address N", "--request-timeout-s S", "--max-request-head-kib K",
        "--wal-checkpoint-mib M", "--cache-mib M", "(default 10000)", "(default 64)", "(default 10)", "(default 16)"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace quintara
