#pragma once

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/outcome.h"

namespace server {

// Accepts the connections of one listening socket on threads of its own and hands each to the
// HTTP library's workers. The accepting threads wait in accept itself, where the kernel wakes
// one of them for each connection, and take the connections in the order the kernel queued
// them, so the time each was accepted orders all of them, whichever worker serves it; no worker
// of the library is woken for a connection another one takes (with every worker waiting on the
// listening socket, each connection woke all of them, and they met in the kernel's lock of the
// socket). More than one accepting thread keeps connections coming while one of them is not
// running.
//
// At most `limit` connections are open at once: past it, new ones wait in the listen backlog
// until a handed-off one is closed (closed()). When the process runs out of descriptors or
// memory, accepting waits the same way for a close.
class ConnectionAcceptor {
 public:
  using Clock = std::chrono::steady_clock;
  // Takes over an accepted socket (non-blocking, closed on exec); false when it could not, the
  // socket then closed by it. Called on any of the accepting threads, by several at once.
  using HandOff = std::function<bool(int fd, const sockaddr* address, socklen_t length)>;

  ConnectionAcceptor(std::size_t limit, std::size_t threads);
  ~ConnectionAcceptor();
  ConnectionAcceptor(const ConnectionAcceptor&) = delete;
  ConnectionAcceptor& operator=(const ConnectionAcceptor&) = delete;

  // Starts accepting on `listenFd`, a listening socket that stays the caller's, to be closed by
  // it after stop(); the socket is made blocking. A failure when no thread could be had.
  base::Outcome start(int listenFd, HandOff handOff);
  // Ends accepting: the socket stops listening (connections still in its backlog are reset),
  // and no connection is handed off after it returns. Safe more than once.
  void stop();

  // When the connection on `fd` was accepted; now for a socket this acceptor did not accept.
  // Called once a connection, by the thread that serves it, before it is closed.
  Clock::time_point takeAcceptedAt(int fd);

  // A connection that was handed off has been closed: room for another.
  void closed();

 private:
  void acceptUntilStopped();
  bool waitForRoom(std::uint64_t& closes);
  void recordAcceptedAt(int fd, Clock::rep when);

  const std::size_t m_limit;
  const std::size_t m_threadCount;
  HandOff m_handOff;
  int m_listenFd = -1;
  std::vector<std::thread> m_threads;

  std::mutex m_mutex;
  std::condition_variable m_room;
  std::size_t m_open = 0;  // handed off and not closed yet, or being accepted
  std::uint64_t m_closes = 0;
  // The count of closes when the process ran out of descriptors or memory: accepting waits
  // for another close.
  std::uint64_t m_outOfRoomAt = ~std::uint64_t(0);
  bool m_stopping = false;

  std::mutex m_timesMutex;
  std::vector<Clock::rep> m_acceptedAt;  // by descriptor; 0 when unknown
};

}  // namespace server
