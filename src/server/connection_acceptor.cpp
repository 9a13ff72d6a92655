#include "server/connection_acceptor.h"

#include <poll.h>
#include <sys/eventfd.h>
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

bool outOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// How long accepting waits, without any open connection whose close would wake it, before it
// tries again after running out of descriptors or memory.
constexpr int kResourceRetryMs = 100;

}  // namespace

ConnectionAcceptor::ConnectionAcceptor(std::size_t limit) : m_limit(limit == 0 ? 1 : limit) {}

ConnectionAcceptor::~ConnectionAcceptor() { stop(); }

base::Outcome ConnectionAcceptor::start(int listenFd, HandOff handOff) {
  if (m_thread.joinable()) return base::Outcome::failure("already accepting");
  m_handOff = std::move(handOff);
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) return base::Outcome::failure(std::strerror(errno));
  m_listenFd = listenFd;
  m_stopping = false;
  try {
    m_thread = std::thread([this] { acceptUntilStopped(); });
  } catch (const std::system_error& error) {
    ::close(m_wakeFd);
    m_wakeFd = -1;
    return base::Outcome::failure(error.what());
  }
  return base::Outcome::success();
}

void ConnectionAcceptor::stop() {
  if (!m_thread.joinable()) return;
  m_stopping = true;
  wake();
  m_thread.join();
  ::close(m_wakeFd);
  m_wakeFd = -1;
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
  ++m_closes;
  --m_open;
  // After the counts, so that accepting either sees the room or is woken.
  if (m_waitingForRoom.exchange(false)) wake();
}

void ConnectionAcceptor::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void ConnectionAcceptor::recordAcceptedAt(int fd, Clock::rep when) {
  const auto slot = static_cast<std::size_t>(fd);
  const std::lock_guard lock(m_timesMutex);
  if (slot >= m_acceptedAt.size()) m_acceptedAt.resize(std::max(2 * m_acceptedAt.size(), slot + 1));
  m_acceptedAt[slot] = when;
}

void ConnectionAcceptor::acceptUntilStopped() {
  pollfd waits[2] = {{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
  // The count of closes when the process ran out of descriptors or memory: accepting waits
  // for another close (or, with none open that could close, tries again a while later).
  constexpr std::uint64_t kNotOut = ~std::uint64_t(0);
  std::uint64_t outOfRoomAt = kNotOut;
  const auto room = [&] { return m_open < m_limit && m_closes != outOfRoomAt; };
  while (!m_stopping) {
    bool accepting = room();
    if (!accepting) {
      // Before the second look, so that a close either is seen by it or wakes this thread.
      m_waitingForRoom = true;
      if (room()) {
        m_waitingForRoom = false;
        accepting = true;
      }
    }
    const int timeout = !accepting && outOfRoomAt != kNotOut && m_open == 0 ? kResourceRetryMs : -1;
    const int ready = ::poll(waits, accepting ? 2 : 1, timeout);
    if (ready < 0) continue;  // EINTR; the descriptors are this object's own
    if (ready == 0) outOfRoomAt = kNotOut;
    if ((waits[0].revents & POLLIN) != 0) {
      std::uint64_t wakes = 0;
      [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &wakes, sizeof wakes);
    }
    if (!accepting || (waits[1].revents & POLLIN) == 0) continue;
    outOfRoomAt = kNotOut;
    // Every connection queued, while there is room: one wake-up takes a whole burst.
    while (!m_stopping && m_open < m_limit) {
      const std::uint64_t closes = m_closes;
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (onlyThisConnectionFailed(errno)) continue;
        if (outOfResources(errno)) outOfRoomAt = closes;
        break;  // none queued (EAGAIN), or out of descriptors or memory
      }
      recordAcceptedAt(fd, Clock::now().time_since_epoch().count());
      ++m_open;
      if (!m_handOff(fd, reinterpret_cast<const sockaddr*>(&address), length)) closed();
    }
  }
}

}  // namespace server
