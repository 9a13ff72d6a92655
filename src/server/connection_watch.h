#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace server {

// Where a connection stands for the watch.
enum class ConnectionPhase {
  Waiting,    // for a request head, with a deadline
  Answering,  // its head has come; the library's inactivity timeout (the write timeout) holds
  Cut,        // closed by the server: the library ends it at its next turn
};

// What the watch knows of one connection the library has accepted. Made when it is accepted
// and deleted when the library closes it; the library's threads and the watch thread both
// reach it.
struct WatchedConnection {
  int fd = -1;
  std::string address;
  int port = -1;

  // Shared with the watch. A change of phase is made by whoever wins it (compare and swap):
  // the head arriving on the library's thread, or the deadline passing on the watch thread.
  std::atomic<ConnectionPhase> phase = ConnectionPhase::Waiting;
  std::atomic<std::chrono::steady_clock::rep> deadline{0};
  // Received when the head it waits for was begun; filled in by the watch when unknown.
  std::atomic<std::uint64_t> bytesBeforeHead{0};
  std::size_t slot = 0;  // in the watch's list, under its mutex
  bool evicted = false;  // cut to make room and not closed yet; under the watch's mutex

  bool changePhase(ConnectionPhase from, ConnectionPhase to) {
    return phase.compare_exchange_strong(from, to);
  }
};

// How many connections are kept: `kept` open at once, above which the connections that have
// waited longest for a request are closed; `library`, the HTTP library's own limit (at which
// it stops accepting), a margin above, so that a new connection is always accepted while the
// watch makes room. Both fit within `descriptors` (the process's limit of open descriptors),
// with some left for the listening socket, the library's own and files being read.
struct ConnectionCapacity {
  std::size_t kept = 0;
  std::size_t library = 0;
};
ConnectionCapacity connectionCapacity(std::size_t maxConnections, std::size_t threads,
                                      std::uint64_t descriptors);

// Cuts connections whose request head has not come by its deadline: the read timeout from
// the connection being accepted or from its previous answer, however slowly bytes trickle
// in (the library's own timeout only counts silence). A request costs the watch two atomic
// changes; its thread looks over the connections only when the earliest deadline may have
// come. A connection is cut by shutting its socket down, which the library sees as the client
// leaving, so it closes the connection on its own thread. The library tells of every
// connection closed before it closes its descriptor, and that waits for the look-over, so the
// watch never touches a reused descriptor.
//
// It also keeps the count of open connections at its capacity: when a new connection makes
// one too many, the connections that have waited longest for a request head (idle keep-alive
// connections, silent ones) are cut, oldest first, down to a thirty-second below the capacity,
// so that one client holding every connection it can locks no one out, and a client that
// opens again whatever is closed takes only its own connections' places. Connections being
// answered are never cut for room.
class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Told of each connection answered 408, from the watch thread (the connection's request may
  // be changing on its own thread meanwhile, and is not to be read).
  using CutLog = std::function<void(const WatchedConnection&, int status)>;

  ConnectionWatch(std::chrono::milliseconds readTimeout, CutLog log)
      : m_readTimeout(readTimeout), m_log(std::move(log)) {}
  ~ConnectionWatch() { finish(); }
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // Sets the connections kept open (see above); before start().
  void setCapacity(std::size_t connections);

  void start();
  void finish();

  // A new connection, accepted at `accepted`, waiting for its first head. Connections wait in
  // the order of their acceptance, whichever thread adds them.
  void add(WatchedConnection& connection, Clock::time_point accepted = Clock::now());

  // The head has come: the connection leaves the watch while it is answered. False when the
  // watch cut it first.
  bool beginAnswer(WatchedConnection& connection);

  // A request has ended (answered, or refused by the library): the connection waits for its
  // next head, or is closed when the server is stopping.
  void awaitNext(WatchedConnection& connection);

  // The library is closing the connection.
  void remove(WatchedConnection& connection);

  // Answers a connection whose head is still coming with `status` and closes it; false when it
  // was cut already.
  static bool refuse(WatchedConnection& connection, int status);

  // Stopping: every connection that waits for a head is closed now, and every other one as
  // soon as its answer is done.
  void closeWaiting();

  // Waits until no answer is under way, at most `limit`.
  void waitForAnswers(std::chrono::milliseconds limit);

 private:
  Clock::rep deadlineFromNow() const;
  void leaveAnswering();
  bool cut(WatchedConnection& connection, ConnectionPhase from, bool answerTimeout);
  void makeRoom();
  void watch();

  const std::chrono::milliseconds m_readTimeout;
  const CutLog m_log;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::condition_variable m_idle;
  std::vector<WatchedConnection*> m_connections;  // every open connection
  std::size_t m_capacity = ~std::size_t(0);       // connections kept open
  std::size_t m_keptAfterRoomMade = ~std::size_t(0);
  std::size_t m_evictedOpen = 0;  // cut to make room, not closed by the library yet
  bool m_roomWanted = false;
  std::vector<std::pair<Clock::rep, WatchedConnection*>> m_candidates;  // of makeRoom
  std::atomic<std::size_t> m_answering = 0;
  std::atomic<bool> m_stopping = false;
  std::atomic<bool> m_sleepingIndefinitely = false;
  bool m_finished = false;
  std::thread m_thread;
};

}  // namespace server
