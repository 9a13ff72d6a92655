#include "server/connection_acceptor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

namespace server {
namespace {

// Errors of accept4 that concern only the connection being taken (it was reset, or its
// network went away): the next one may be taken.
bool onlyThisConnectionFailed(int error) {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETDOWN:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

// How long accepting waits, out of descriptors or memory without any open connection whose
// close would tell of room, before it tries again.
constexpr auto kResourceRetry = std::chrono::milliseconds(100);

constexpr std::uint64_t kNotOutOfRoom = ~std::uint64_t(0);

}  // namespace

ConnectionAcceptor::ConnectionAcceptor(std::size_t limit, std::size_t threads)
    : m_limit(std::max<std::size_t>(1, limit)), m_threadCount(std::max<std::size_t>(1, threads)) {}

ConnectionAcceptor::~ConnectionAcceptor() { stop(); }

base::Outcome ConnectionAcceptor::start(int listenFd, HandOff handOff) {
  if (!m_threads.empty()) return base::Outcome::failure("already accepting");
  const int flags = ::fcntl(listenFd, F_GETFL);
  if (flags < 0 || ::fcntl(listenFd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return base::Outcome::failure(std::strerror(errno));
  }
  m_handOff = std::move(handOff);
  m_listenFd = listenFd;
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = false;
  }
  try {
    for (std::size_t i = 0; i < m_threadCount; ++i) {
      m_threads.emplace_back([this] { acceptUntilStopped(); });
    }
  } catch (const std::system_error& error) {
    stop();
    return base::Outcome::failure(error.what());
  }
  return base::Outcome::success();
}

void ConnectionAcceptor::stop() {
  if (m_threads.empty()) return;
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_room.notify_all();
  // Ends the waits in accept: the socket stops listening.
  ::shutdown(m_listenFd, SHUT_RDWR);
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
}

ConnectionAcceptor::Clock::time_point ConnectionAcceptor::takeAcceptedAt(int fd) {
  {
    const std::lock_guard lock(m_timesMutex);
    if (fd >= 0 && static_cast<std::size_t>(fd) < m_acceptedAt.size()) {
      const Clock::rep when = std::exchange(m_acceptedAt[static_cast<std::size_t>(fd)], 0);
      if (when != 0) return Clock::time_point(Clock::duration(when));
    }
  }
  return Clock::now();
}

void ConnectionAcceptor::closed() {
  {
    const std::lock_guard lock(m_mutex);
    --m_open;
    ++m_closes;
  }
  m_room.notify_one();
}

void ConnectionAcceptor::recordAcceptedAt(int fd, Clock::rep when) {
  const auto slot = static_cast<std::size_t>(fd);
  const std::lock_guard lock(m_timesMutex);
  if (slot >= m_acceptedAt.size()) m_acceptedAt.resize(std::max(2 * m_acceptedAt.size(), slot + 1));
  m_acceptedAt[slot] = when;
}

// Takes a place for the connection to be accepted, once there is one; false when stopping.
// `closes` is the count of closes at that moment.
bool ConnectionAcceptor::waitForRoom(std::uint64_t& closes) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_stopping) return false;
    const bool outOfRoom = m_closes == m_outOfRoomAt;
    if (!outOfRoom && m_open < m_limit) break;
    if (outOfRoom && m_open == 0) {
      // No connection open whose close would tell of room.
      if (m_room.wait_for(lock, kResourceRetry) == std::cv_status::timeout &&
          m_closes == m_outOfRoomAt) {
        m_outOfRoomAt = kNotOutOfRoom;
      }
      continue;
    }
    m_room.wait(lock);
  }
  ++m_open;
  closes = m_closes;
  return true;
}

void ConnectionAcceptor::acceptUntilStopped() {
  for (;;) {
    std::uint64_t closes = 0;
    if (!waitForRoom(closes)) return;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int fd = -1;
    do {
      length = sizeof address;
      fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && onlyThisConnectionFailed(errno));
    if (fd < 0) {
      // Out of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM), or stopping (the socket
      // no longer listens). Any other failure waits for a close too, so that it is not retried
      // at once and for ever.
      const std::lock_guard lock(m_mutex);
      --m_open;
      if (!m_stopping) m_outOfRoomAt = closes;
      continue;
    }
    recordAcceptedAt(fd, Clock::now().time_since_epoch().count());
    if (!m_handOff(fd, reinterpret_cast<const sockaddr*>(&address), length)) closed();
  }
}

}  // namespace server
