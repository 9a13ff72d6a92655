#include "server/listen_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace server {

void describeAddress(const sockaddr* address, std::string& text, int& port) {
  char buffer[INET6_ADDRSTRLEN] = {};
  text.clear();
  port = -1;
  if (address == nullptr) return;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer);
    port = ntohs(v4->sin_port);
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer);
    port = ntohs(v6->sin6_port);
  }
  text = buffer;
}

namespace {

// Whether the kernel lists exactly one listening TCP socket on the port of `address` (the one
// just bound): a socket of another process of the same user, listening with SO_REUSEPORT,
// would have let the bind share its port. Read from /proc/net/tcp and tcp6 (local address
// ADDRESS:PORT in hexadecimal, state 0A for listening); when they cannot be read, true.
bool aloneOnPort(const sockaddr_storage& address) {
  std::string text;
  int port = -1;
  describeAddress(reinterpret_cast<const sockaddr*>(&address), text, port);
  char portText[8];
  std::snprintf(portText, sizeof portText, ":%04X ", static_cast<unsigned>(port));
  std::size_t listening = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the titles
    while (std::getline(in, line)) {
      // "  sl  local_address rem_address   st ...": the local address is the second field.
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (state == "0A" && (local + " ").ends_with(portText)) ++listening;
    }
  }
  return listening <= 1;
}

// Sockets bound to one address: the first to `address` (its port may be 0), the others with
// SO_REUSEPORT to the address the first was given. Fills `fds`; false and `why` on a failure,
// with every socket closed.
bool listenAll(const addrinfo* address, std::size_t count, std::vector<int>& fds,
               std::string& why) {
  const bool shared = count > 1;
  sockaddr_storage bound{};
  socklen_t boundLength = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            address->ai_protocol);
    bool ok = fd >= 0;
    if (ok) {
      const int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      if (shared) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
      ok = k == 0 ? ::bind(fd, address->ai_addr, address->ai_addrlen) == 0
                  : ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), boundLength) == 0;
      ok = ok && ::listen(fd, SOMAXCONN) == 0;
    }
    if (!ok) {
      why = std::strerror(errno);
      if (fd >= 0) ::close(fd);
      for (const int open : fds) ::close(open);
      fds.clear();
      return false;
    }
    fds.push_back(fd);
    if (k == 0) {
      boundLength = sizeof bound;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
      if (shared && !aloneOnPort(bound)) {
        why = std::strerror(EADDRINUSE);
        for (const int open : fds) ::close(open);
        fds.clear();
        return false;
      }
    }
  }
  return true;
}

}  // namespace

base::Result<ListenSocket> listenOn(const std::string& host, int port) {
  return listenOn(host, port, 1);
}

base::Result<ListenSocket> listenOn(const std::string& host, int port, std::size_t count) {
  count = std::max<std::size_t>(count, 1);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int failure = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
      failure != 0) {
    return base::Result<ListenSocket>::failure(::gai_strerror(failure));
  }
  ListenSocket listening;
  std::string why = "the address is not available";
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    std::vector<int> fds;
    if (!listenAll(address, count, fds, why)) continue;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fds.front(), reinterpret_cast<sockaddr*>(&bound), &length);
    std::string text;
    describeAddress(reinterpret_cast<const sockaddr*>(&bound), text, listening.port);
    listening.fd = fds.front();
    listening.more.assign(fds.begin() + 1, fds.end());
    break;
  }
  ::freeaddrinfo(found);
  if (listening.fd < 0) return base::Result<ListenSocket>::failure(why);
  return base::Result<ListenSocket>::success(listening);
}

}  // namespace server
