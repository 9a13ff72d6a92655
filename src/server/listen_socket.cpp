/*
 * Turns a host and port into a listening socket and reads socket addresses back as text and
 * number. listenOn() tries the resolver's addresses in order and keeps the first that can be bound
 * and listened on; describeAddress() then supplies the port actually bound.
 */
#include "server/listen_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace server {

void describeAddress(const sockaddr* address, std::string& text, int& port) {
  char buffer[INET6_ADDRSTRLEN] = {};
  // Both results are reset first, so a null address or another family leaves "" and -1.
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

base::Result<ListenSocket> listenOn(const std::string& host, int port) {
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
  // Stays the message only if the loop runs into no error of its own; otherwise the last failed
  // address decides.
  std::string why = "the address is not available";
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            address->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, address->ai_addr, address->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      // errno is copied before close(), which may change it.
      why = std::strerror(errno);
      ::close(fd);
      continue;
    }
    // The kernel is asked for the port because port 0 lets it choose one; the text is not used
    // here.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    std::string text;
    describeAddress(reinterpret_cast<const sockaddr*>(&bound), text, listening.port);
    listening.fd = fd;
    break;
  }
  ::freeaddrinfo(found);
  if (listening.fd < 0) return base::Result<ListenSocket>::failure(why);
  return base::Result<ListenSocket>::success(listening);
}

}  // namespace server
