#pragma once

#include <string>
#include <vector>

#include "base/outcome.h"
#include "server/companion_server.h"
#include "server/request_handler.h"

namespace server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8618;  // 0: any free port
  ServerConfig config{".", "."};
  ConnectionLimits limits;
  bool help = false;
};

// Reads `--host H --port P --root DIR --quotes DIR --read-timeout S --write-timeout S`
// (also --name=value) and --help.
// The quote directory defaults to the root. A bad argument is a failure saying what is wrong.
base::Result<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments);

// "HOST:PORT" with an IPv6 host in brackets ("[::1]:8618"), and the server's address
// "http://HOST:PORT/" made of it.
std::string hostAndPort(const std::string& host, int port);
std::string listeningUrl(const std::string& host, int port);

// Whether `directory` can be served: a failure with the system's reason when it is missing, not
// a directory, or cannot be read or searched by this process.
base::Outcome checkServedDirectory(const std::string& directory);

constexpr const char* kServerUsage =
    "usage: quorvel-server [--host H] [--port P] [--root DIR] [--quotes DIR]\n"
    "                      [--read-timeout S] [--write-timeout S]\n"
    "  --host H      address to listen on (default 127.0.0.1)\n"
    "  --port P      port to listen on, 0 for any free port (default 8618)\n"
    "  --root DIR    directory holding dm.txt (default: the current directory)\n"
    "  --quotes DIR  directory holding the quote files CODE.txt (default: the root)\n"
    "                both must exist and be readable, or the server does not start\n"
    "  --read-timeout S   seconds a client has to send a whole request, from connecting\n"
    "                     or from the previous answer (default 5; decimals allowed)\n"
    "  --write-timeout S  seconds a client may take none of an answer before it is\n"
    "                     dropped (default 5; rounded up to whole seconds)\n";

}  // namespace server
