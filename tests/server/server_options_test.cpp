/*
 * Pins down how command-line arguments become server options, and how a listening address is
 * written out. Tests of good input go through a small helper that turns a parse result into an
 * optional, while the test of bad input calls the parser directly because it also checks the
 * reason. The tests share no state, so they can run in any order.
 */
#include "server/server_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace server {
namespace {

// The options of good arguments.
std::optional<ServerOptions> parse(const std::vector<std::string>& arguments) {
  base::Result<ServerOptions> parsed = parseServerOptions(arguments);
  // The reason is dropped here, so a failed parse shows up in a test only as an empty optional.
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed).value();
}

TEST(ServerOptions, Defaults) {
  const auto options = parse({});
  // ASSERT leaves the test at once, which keeps the lines below from dereferencing an empty
  // optional.
  ASSERT_TRUE(options);
  EXPECT_EQ(options->host, "127.0.0.1");
  EXPECT_EQ(options->port, 8618);
  EXPECT_EQ(options->config.root, ".");
  EXPECT_EQ(options->config.quotes, ".");
}

TEST(ServerOptions, QuoteDirectoryFollowsTheRootUnlessGiven) {
  auto options = parse({"--root", "/srv/program"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->config.quotes, "/srv/program");

  // The quotes option comes before the root here, so a parser that copied the root into quotes on
  // reading it would overwrite the given directory and fail. Port 0 is accepted as a value.
  options = parse({"--quotes=/srv/quotes", "--root=/srv/program", "--port=0", "--host", "::1"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->config.root, "/srv/program");
  EXPECT_EQ(options->config.quotes, "/srv/quotes");
  EXPECT_EQ(options->port, 0);
  EXPECT_EQ(options->host, "::1");
}

TEST(ServerOptions, TimeoutsInSecondsWithDecimals) {
  auto options = parse({});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->limits.readTimeout, std::chrono::seconds(5));
  EXPECT_EQ(options->limits.writeTimeout, std::chrono::seconds(5));

  options = parse({"--read-timeout", "0.25", "--write-timeout=2"});
  ASSERT_TRUE(options);
  // 0.25 s is 250 ms, so the fraction must survive the conversion; cutting to whole seconds first
  // would give 0.
  EXPECT_EQ(options->limits.readTimeout, std::chrono::milliseconds(250));
  EXPECT_EQ(options->limits.writeTimeout, std::chrono::seconds(2));
}

TEST(ServerOptions, EveryFormOfAnOptionReadsTheSame) {
  // Besides the separate and the equals form, a shortened name works when it fits a single option:
  // --po for --port, --ro for --root.
  const std::vector<std::vector<std::string>> forms{{"--port", "9000", "--root", "/srv"},
                                                    {"--port=9000", "--root=/srv"},
                                                    {"--root=/srv", "--po", "9000"},
                                                    {"--ro", "/srv", "--port=9000"}};
  for (const auto& arguments : forms) {
    const auto options = parse(arguments);
    ASSERT_TRUE(options) << arguments[0];
    EXPECT_EQ(options->port, 9000) << arguments[0];
    EXPECT_EQ(options->config.root, "/srv") << arguments[0];
    EXPECT_FALSE(options->help || options->version);
  }
  // The braced list needs one element type throughout, so each tuple spells out its vector; a bare
  // string list would not deduce.
  for (const auto& [arguments, help, version] :
       {std::tuple{std::vector<std::string>{"-h"}, true, false},
        std::tuple{std::vector<std::string>{"--help"}, true, false},
        std::tuple{std::vector<std::string>{"-v"}, false, true},
        std::tuple{std::vector<std::string>{"--port", "1", "--version"}, false, true}}) {
    const auto options = parse(arguments);
    ASSERT_TRUE(options) << arguments[0];
    EXPECT_EQ(options->help, help) << arguments[0];
    EXPECT_EQ(options->version, version) << arguments[0];
  }
}

TEST(ServerOptions, BadArgumentsAreRefusedWithAReason) {
  // 65536 is one above the largest 16-bit port. The shortened --r is refused since it fits both
  // --root and --read-timeout, and --po fails for want of a value. A nan compares false with every
  // bound, so a plain range check can miss it.
  const std::vector<std::vector<std::string>> cases{{"--port", "65536"},
                                                    {"--port", "-1"},
                                                    {"--port", "80x"},
                                                    {"--port", ""},
                                                    {"--port"},
                                                    {"--root"},
                                                    {"--verbose"},
                                                    {"8618"},
                                                    {"--host="},
                                                    {"--read-timeout", "0"},
                                                    {"--read-timeout", "-1"},
                                                    {"--read-timeout", "5s"},
                                                    {"--read-timeout", "1e3"},
                                                    {"--read-timeout", "nan"},
                                                    {"--write-timeout", "3601"},
                                                    {"--read-timeout", "0.0001"},
                                                    {"--write-timeout"},
                                                    {"--po"},
                                                    {"--r", "/srv"},
                                                    {"--help=1"}};
  for (const auto& arguments : cases) {
    const base::Result<ServerOptions> parsed = parseServerOptions(arguments);
    EXPECT_FALSE(parsed.ok()) << arguments[0];
    EXPECT_FALSE(parsed.reason().empty()) << arguments[0];
  }
}

TEST(ServerOptions, AddressesShowAnIpv6HostInBrackets) {
  EXPECT_EQ(listeningUrl("127.0.0.1", 8618), "http://127.0.0.1:8618/");
  EXPECT_EQ(listeningUrl("localhost", 80), "http://localhost:80/");
  // Without brackets the colons of ::1 would run into the one before the port.
  EXPECT_EQ(listeningUrl("::1", 8618), "http://[::1]:8618/");
  EXPECT_EQ(hostAndPort("::", 0), "[::]:0");
  EXPECT_EQ(hostAndPort("0.0.0.0", 1), "0.0.0.0:1");
}

}  // namespace
}  // namespace server
