#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/outcome.h"

namespace server {

// Accepts the connections of one listening socket on a thread of its own and hands each to the
// HTTP library's workers. One thread takes every connection, in the order the kernel queued
// them, so the time each was accepted orders all of them, whichever worker serves it; and no
// worker is woken for a connection another one takes (with every worker waiting on the
// listening socket, each connection woke all of them, and they met in the kernel's lock of the
// socket).
//
// At most `limit` connections are open at once: past it, new ones wait in the listen backlog
// until a handed-off one is closed (closed()). When the process runs out of descriptors or
// memory, accepting waits the same way for a close.
class ConnectionAcceptor {
 public:
  using Clock = std::chrono::steady_clock;
  // Takes over an accepted socket (non-blocking, closed on exec); false when it could not, the
  // socket then closed by it.
  using HandOff = std::function<bool(int fd, const sockaddr* address, socklen_t length)>;

  explicit ConnectionAcceptor(std::size_t limit);
  ~ConnectionAcceptor();
  ConnectionAcceptor(const ConnectionAcceptor&) = delete;
  ConnectionAcceptor& operator=(const ConnectionAcceptor&) = delete;

  // Starts accepting on `listenFd` (a non-blocking listening socket, still the caller's), each
  // connection going to `handOff` on the accepting thread; a failure when no thread or wake-up
  // descriptor could be had.
  base::Outcome start(int listenFd, HandOff handOff);
  // No connection is accepted after it returns. Safe more than once.
  void stop();

  // When the connection on `fd` was accepted; now for a socket this acceptor did not accept.
  // Called once a connection, by the thread that serves it, before it is closed.
  Clock::time_point takeAcceptedAt(int fd);

  // A connection that was handed off has been closed: room for another.
  void closed();

 private:
  void acceptUntilStopped();
  void wake();
  void recordAcceptedAt(int fd, Clock::rep when);

  const std::size_t m_limit;
  HandOff m_handOff;
  int m_listenFd = -1;
  int m_wakeFd = -1;
  std::atomic<std::size_t> m_open = 0;  // handed off and not closed yet
  std::atomic<std::uint64_t> m_closes = 0;
  std::atomic<bool> m_waitingForRoom = false;
  std::atomic<bool> m_stopping = false;
  std::thread m_thread;

  std::mutex m_timesMutex;
  std::vector<Clock::rep> m_acceptedAt;  // by descriptor; 0 when unknown
};

}  // namespace server
