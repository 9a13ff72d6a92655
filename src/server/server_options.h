#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/request_handler.h"

namespace server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8618;  // 0: any free port
  ServerConfig config{".", "."};
  bool help = false;
};

// Reads `--host H --port P --root DIR --quotes DIR` (also --name=value) and --help.
// The quote directory defaults to the root. On a bad argument: empty, with `error` set.
std::optional<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments,
                                                std::string& error);

constexpr const char* kServerUsage =
    "usage: quorvel-server [--host H] [--port P] [--root DIR] [--quotes DIR]\n"
    "  --host H      address to listen on (default 127.0.0.1)\n"
    "  --port P      port to listen on, 0 for any free port (default 8618)\n"
    "  --root DIR    directory holding dm.txt (default: the current directory)\n"
    "  --quotes DIR  directory holding the quote files CODE.txt (default: the root)\n";

}  // namespace server
