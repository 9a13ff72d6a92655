#pragma once

#include <sys/socket.h>

#include <string>

#include "base/outcome.h"

namespace server {

// The numeric text of a socket address ("127.0.0.1", "::1") into `text` and its port into
// `port`; "" and -1 for no address or a family other than IPv4 and IPv6.
void describeAddress(const sockaddr* address, std::string& text, int& port);

// A listening TCP socket, non-blocking and closed on exec, and the port it is bound to.
struct ListenSocket {
  int fd = -1;
  int port = -1;
};

// Listens on the first address of `host` (a numeric address or a name of this machine) that
// takes `port`; port 0 takes any free port. The port may be taken over from old connections that
// linger (SO_REUSEADDR), but never shared with another live listener. A failure says why: the
// resolver's message, or the last address's error (in use, not local, no permission).
base::Result<ListenSocket> listenOn(const std::string& host, int port);

}  // namespace server
