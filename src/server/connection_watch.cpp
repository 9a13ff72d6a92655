#include "server/connection_watch.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <string>

namespace server {
namespace {

using Phase = ConnectionPhase;

constexpr std::uint64_t kBytesUnknown = ~std::uint64_t(0);

const char* reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 414:
      return "URI Too Long";
    default:
      return "Error";
  }
}

// A fixed answer without a body, written straight to a connection on which nothing has been
// written yet (its head is incomplete), without waiting: the socket's empty buffer takes it.
void sendFixedAnswer(int fd, int status) {
  const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                           "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  [[maybe_unused]] const ssize_t sent =
      ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Bytes the kernel has received on a TCP socket since it was opened.
std::uint64_t bytesReceived(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return info.tcpi_bytes_received;
}

}  // namespace

ConnectionCapacity connectionCapacity(std::size_t maxConnections, std::size_t threads,
                                      std::uint64_t descriptors) {
  threads = std::max<std::size_t>(1, threads);
  const std::size_t kept = std::max(threads, maxConnections);
  // Accepted while the watch makes room: a client opening connections as fast as it can gets
  // this far ahead of the watch at most, which leaves every worker of the library room to
  // accept.
  const std::size_t margin = std::max(2 * threads, kept / 8);
  // The listening socket, the library's epoll and signalling descriptors per thread, the
  // standard streams, a file or two being read per thread.
  const std::uint64_t reserved = 64 + 4 * static_cast<std::uint64_t>(threads);
  const std::uint64_t available =
      descriptors > reserved + 2 * threads ? descriptors - reserved : 2 * threads;
  if (kept + margin <= available) return {kept, kept + margin};
  // Too few descriptors: the same proportion of what there is.
  const auto library = static_cast<std::size_t>(available);
  const std::size_t fewer = std::max(threads, library - std::max<std::size_t>(1, library / 9));
  return {fewer, std::max(fewer + 1, library)};
}

void ConnectionWatch::setCapacity(std::size_t connections) {
  const std::lock_guard lock(m_mutex);
  m_capacity = std::max<std::size_t>(1, connections);
  m_keptAfterRoomMade = m_capacity - std::max<std::size_t>(1, m_capacity / 32);
}

void ConnectionWatch::start() {
  const std::lock_guard lock(m_mutex);
  m_finished = false;
  m_stopping = false;
  m_thread = std::thread([this] { watch(); });
}

void ConnectionWatch::finish() {
  {
    const std::lock_guard lock(m_mutex);
    m_finished = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void ConnectionWatch::add(WatchedConnection& connection, Clock::time_point accepted) {
  const std::lock_guard lock(m_mutex);
  connection.slot = m_connections.size();
  m_connections.push_back(&connection);
  if (m_stopping) {
    cut(connection, Phase::Waiting, false);
    return;
  }
  connection.bytesBeforeHead = 0;
  connection.deadline = (accepted + m_readTimeout).time_since_epoch().count();
  if (m_connections.size() - m_evictedOpen > m_capacity) {
    m_roomWanted = true;
    m_changed.notify_all();
  } else if (m_sleepingIndefinitely) {
    m_changed.notify_all();
  }
}

bool ConnectionWatch::beginAnswer(WatchedConnection& connection) {
  if (!connection.changePhase(Phase::Waiting, Phase::Answering)) return false;
  ++m_answering;
  return true;
}

void ConnectionWatch::awaitNext(WatchedConnection& connection) {
  const bool answering = connection.phase == Phase::Answering;
  if (m_stopping) {
    if (answering) cut(connection, Phase::Answering, false);
  } else if (answering) {
    connection.bytesBeforeHead = kBytesUnknown;
    connection.deadline = deadlineFromNow();
    connection.phase = Phase::Waiting;
    if (m_sleepingIndefinitely) {
      const std::lock_guard lock(m_mutex);
      m_changed.notify_all();
    }
  } else if (connection.phase == Phase::Waiting) {
    connection.deadline = deadlineFromNow();
  }
  if (answering) leaveAnswering();
}

void ConnectionWatch::remove(WatchedConnection& connection) {
  bool wasAnswering = false;
  {
    const std::lock_guard lock(m_mutex);
    WatchedConnection* last = m_connections.back();
    m_connections[connection.slot] = last;
    last->slot = connection.slot;
    m_connections.pop_back();
    if (connection.evicted) --m_evictedOpen;
    wasAnswering = connection.changePhase(Phase::Answering, Phase::Cut);
  }
  // Outside the lock, which the last answer ending while stopping takes.
  if (wasAnswering) leaveAnswering();
}

bool ConnectionWatch::refuse(WatchedConnection& connection, int status) {
  if (!connection.changePhase(Phase::Waiting, Phase::Cut)) return false;
  sendFixedAnswer(connection.fd, status);
  ::shutdown(connection.fd, SHUT_RDWR);
  return true;
}

void ConnectionWatch::closeWaiting() {
  const std::lock_guard lock(m_mutex);
  m_stopping = true;
  for (WatchedConnection* connection : m_connections) cut(*connection, Phase::Waiting, false);
}

void ConnectionWatch::waitForAnswers(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  m_idle.wait_for(lock, limit, [this] { return m_answering == 0; });
}

ConnectionWatch::Clock::rep ConnectionWatch::deadlineFromNow() const {
  return (Clock::now() + m_readTimeout).time_since_epoch().count();
}

void ConnectionWatch::leaveAnswering() {
  if (--m_answering == 0 && m_stopping) {
    const std::lock_guard lock(m_mutex);
    m_idle.notify_all();
  }
}

bool ConnectionWatch::cut(WatchedConnection& connection, Phase from, bool answerTimeout) {
  if (!connection.changePhase(from, Phase::Cut)) return false;
  if (answerTimeout) {
    sendFixedAnswer(connection.fd, 408);
    m_log(connection, 408);
  }
  ::shutdown(connection.fd, SHUT_RDWR);
  return true;
}

// Under the mutex. The connections that have waited longest for a head are those of the
// earliest deadlines (each is the same time after the wait began). Idle ones go first: one
// that has sent part of a head since its wait began is a request on its way (on a busy server
// its bytes may wait a while to be read), so it is closed only when the idle ones are not
// enough, with 408 first, as at its deadline.
void ConnectionWatch::makeRoom() {
  const std::size_t open = m_connections.size() - m_evictedOpen;
  if (open <= m_capacity) return;
  m_candidates.clear();
  for (WatchedConnection* connection : m_connections) {
    if (!connection->evicted && connection->phase == Phase::Waiting) {
      m_candidates.emplace_back(connection->deadline, connection);
    }
  }
  std::size_t wanted = std::min(open - m_keptAfterRoomMade, m_candidates.size());
  std::sort(m_candidates.begin(), m_candidates.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto evict = [this](WatchedConnection& connection, bool partHead) {
    if (!cut(connection, Phase::Waiting, partHead)) return false;
    connection.evicted = true;
    ++m_evictedOpen;
    return true;
  };
  std::vector<WatchedConnection*> sending;
  for (const auto& [deadline, connection] : m_candidates) {
    if (wanted == 0) break;
    const std::uint64_t before = connection->bytesBeforeHead;
    if (before != kBytesUnknown && bytesReceived(connection->fd) > before) {
      sending.push_back(connection);
    } else if (evict(*connection, false)) {
      --wanted;
    }
  }
  for (WatchedConnection* connection : sending) {
    if (wanted == 0) break;
    if (evict(*connection, true)) --wanted;
  }
  m_candidates.clear();
}

void ConnectionWatch::watch() {
  std::unique_lock lock(m_mutex);
  while (!m_finished) {
    if (m_roomWanted) {
      m_roomWanted = false;
      makeRoom();
    }
    // Every deadline is the same time after its start and only ever moves later, so none
    // can come before the earliest one seen at the last look-over (but for a connection
    // added after it, which was accepted before: it is cut at most that hand-off's time late).
    // Set before the look-over: a connection that begins waiting during it either is seen
    // or sees this and wakes the watch.
    m_sleepingIndefinitely = true;
    Clock::rep earliest = std::numeric_limits<Clock::rep>::max();
    const Clock::rep now = Clock::now().time_since_epoch().count();
    for (std::size_t i = 0; i < m_connections.size();) {
      WatchedConnection& connection = *m_connections[i++];
      if (connection.phase != Phase::Waiting) continue;
      std::uint64_t before = connection.bytesBeforeHead;
      if (before == kBytesUnknown) {
        before = bytesReceived(connection.fd);
        connection.bytesBeforeHead = before;
      }
      const Clock::rep deadline = connection.deadline;
      if (deadline > now) {
        earliest = std::min(earliest, deadline);
      } else {
        // A 408 only when part of a head has come since the connection began waiting.
        cut(connection, Phase::Waiting, bytesReceived(connection.fd) > before);
      }
    }
    m_sleepingIndefinitely = earliest == std::numeric_limits<Clock::rep>::max();
    if (m_roomWanted) continue;
    if (m_sleepingIndefinitely) {
      m_changed.wait(lock);
    } else {
      m_changed.wait_until(lock, Clock::time_point(Clock::duration(earliest)));
    }
  }
}

}  // namespace server
