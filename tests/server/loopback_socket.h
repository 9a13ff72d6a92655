#pragma once

// Sockets to a server on this machine, for the server's tests and its load benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace server::testing {

// A non-blocking TCP connection to 127.0.0.1:`port`, made without waiting for the server to
// accept it; -1 on failure.
inline int connectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Raises this process's soft limit of open descriptors to at least `needed`, and the hard
// limit too when allowed (root); false when the limit stays lower.
inline bool ensureDescriptorLimit(rlim_t needed) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  if (files.rlim_cur >= needed) return true;
  files.rlim_cur = needed;
  files.rlim_max = std::max(files.rlim_max, needed);
  return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

}  // namespace server::testing
