#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/outcome.h"

namespace server {

// The numeric text of a socket address ("127.0.0.1", "::1") into `text` and its port into
// `port`; "" and -1 for no address or a family other than IPv4 and IPv6.
void describeAddress(const sockaddr* address, std::string& text, int& port);

// A listening TCP socket, non-blocking and closed on exec, and the port it is bound to; with
// `more`, further sockets listening on the same address and port (see listenOn).
struct ListenSocket {
  int fd = -1;
  int port = -1;
  std::vector<int> more;
};

// Listens on the first address of `host` (a numeric address or a name of this machine) that
// takes `port`; port 0 takes any free port. The port may be taken over from old connections that
// linger (SO_REUSEADDR), but never shared with another live listener. A failure says why: the
// resolver's message, or the last address's error (in use, not local, no permission).
base::Result<ListenSocket> listenOn(const std::string& host, int port);

// The same, as `count` sockets (at least one) on one address and port, each for one thread of
// the server: the kernel hands every new connection to one of them, so a connection wakes one
// thread instead of all. They share the port by SO_REUSEPORT, which the kernel grants only to
// sockets of the same user that all ask for it: a process of another user can never take the
// port, or a share of its connections; one of the same user could, as it could do anything
// else to the server. The port is still refused when any other socket listens on it.
base::Result<ListenSocket> listenOn(const std::string& host, int port, std::size_t count);

}  // namespace server
