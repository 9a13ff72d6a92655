/*
 * Turns the command line into the server's settings, and probes a directory before it is served.
 * Parsing has two stages: the shared reader splits the arguments by a table of options, then a
 * loop converts the values and stops at the first bad one, so a failure carries a reason and no
 * half-filled options. The remaining functions keep no state and can be called in any order.
 */
#include "server/server_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "base/command_options.h"

namespace server {
namespace {

// Seconds from 0.001 to 3600 as milliseconds; empty for anything else.
std::optional<std::chrono::milliseconds> parseSeconds(const std::string& text) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
  // Text left over, as in "5s", or an exponent fails by ptr != end. The range is tested in the
  // negated form because from_chars also reads "nan", for which each comparison is false.
  if (ec != std::errc() || ptr != end || !(seconds >= 0.001 && seconds <= 3600)) {
    return std::nullopt;
  }
  // Rounded, not cut: 1.2346 seconds become 1235 milliseconds.
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

}  // namespace

base::Result<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments) {
  using Parsed = base::Result<ServerOptions>;
  // A name added here with a value also needs its own branch in the loop below: the last else
  // takes whatever is left over as the quote directory.
  static constexpr std::array<base::OptionSpec, 8> kSpecs{{{"host", 0, 1},
                                                           {"port", 0, 1},
                                                           {"root", 0, 1},
                                                           {"quotes", 0, 1},
                                                           {"read-timeout", 0, 1},
                                                           {"write-timeout", 0, 1},
                                                           {"help", 'h', 0},
                                                           {"version", 'v', 0}}};
  const base::Result<base::CommandArguments> read = base::readCommandArguments(arguments, kSpecs);
  if (!read.ok()) return Parsed::failure(read.reason());
  if (!read.value().operands.empty())
    return Parsed::failure("unknown argument: " + read.value().operands.front());

  ServerOptions options;
  bool quotesGiven = false;
  for (const base::GivenOption& given : read.value().options) {
    const std::string name = "--" + given.name;
    if (given.name == "help") {
      // The loop goes on after help or version, so a bad value later on the line is still a
      // failure.
      options.help = true;
      continue;
    }
    if (given.name == "version") {
      options.version = true;
      continue;
    }
    // Help and version, which take no value, have left the loop body by now; front() relies on the
    // one value each other option has in the table.
    const std::string& value = given.values.front();
    if (value.empty()) return Parsed::failure(name + " needs a value");
    if (given.name == "host") {
      options.host = value;
    } else if (given.name == "port") {
      int port = -1;
      const char* end = value.data() + value.size();
      const auto [ptr, ec] = std::from_chars(value.data(), end, port);
      // "80x" stops before the end, 99999999999 sets ec as out of range, and "-1" parses but fails
      // the lower bound; 0 passes.
      if (ec != std::errc() || ptr != end || port < 0 || port > 65535) {
        return Parsed::failure("--port needs a number from 0 to 65535: " + value);
      }
      options.port = port;
    } else if (given.name == "read-timeout" || given.name == "write-timeout") {
      const std::optional<std::chrono::milliseconds> timeout = parseSeconds(value);
      if (!timeout) {
        return Parsed::failure(name + " needs seconds from 0.001 to 3600: " + value);
      }
      (given.name == "read-timeout" ? options.limits.readTimeout : options.limits.writeTimeout) =
          *timeout;
    } else if (given.name == "root") {
      options.config.root = value;
    } else {
      options.config.quotes = value;
      quotesGiven = true;
    }
  }
  // Done after the loop, so the order of the options does not matter: "--root /a" alone serves
  // quotes from /a, not from the default ".".
  if (!quotesGiven) options.config.quotes = options.config.root;
  return Parsed::success(std::move(options));
}

std::string hostAndPort(const std::string& host, int port) {
  // A colon marks an IPv6 address; without brackets its last group and the port would run
  // together.
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string listeningUrl(const std::string& host, int port) {
  return "http://" + hostAndPort(host, port) + "/";
}

base::Outcome checkServedDirectory(const std::string& directory) {
  // Opened for reading as a directory, and searchable, as the server's own process.
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return base::Outcome::failure(std::strerror(errno));
  ::close(fd);
  // Opening needs read permission only, while reaching a file inside needs search permission: a
  // directory with r but no x passes the open and fails here.
  if (::access(directory.c_str(), R_OK | X_OK) != 0)
    return base::Outcome::failure(std::strerror(errno));
  return base::Outcome::success();
}

}  // namespace server
