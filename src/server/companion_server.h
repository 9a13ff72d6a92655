#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "base/outcome.h"
#include "server/access_log.h"
#include "server/request_handler.h"

namespace server {

// What one client may take of the server. The HTTP library serves every connection from a
// fixed pool of threads, each waiting on its connections with epoll, so clients that send
// nothing, or send slowly, cost a descriptor and a little memory each and keep no one waiting.
struct ConnectionLimits {
  // The whole request head (request line and headers) must arrive within this time of the
  // connection being accepted, or of the previous answer on it; then the connection is closed
  // (with 408 when part of a head had come).
  std::chrono::milliseconds readTimeout{5000};
  // An answer is abandoned, and its connection closed, when the client takes none of it for
  // this long. The library counts it in whole seconds: it is rounded up to one.
  std::chrono::milliseconds writeTimeout{5000};
  std::size_t workerThreads = 8;
  // Connections kept open at once. A new connection past this many closes the connections
  // that have waited longest for a request (idle keep-alive ones, silent ones), so that it is
  // answered however many one client holds; connections being answered stay. Lowered when the
  // process may not open enough descriptors.
  std::size_t maxConnections = 4096;
  // Memory of one connection for its request head, its parsed fields and the head of its
  // answer. A longer head is answered 414 (in the request line) or 431.
  std::size_t connectionMemory = 32 * 1024;
};

// The HTTP server around handleRequest, on libmicrohttpd: its thread pool answers requests
// concurrently, and every answered request produces one access line. Heads are checked with
// checkHeadBytes, as the client sent them, before they are answered. Requests that carry a body are
// answered without waiting for it, and their connection is closed after the answer. A Range field
// is not read: the answer is always the whole file.
class CompanionServer {
 public:
  // Receives each access line (without a line end; see formatAccessLine), from any thread, one
  // at a time.
  using LogSink = AccessLog::Sink;

  CompanionServer(ServerConfig config, LogSink log, ConnectionLimits limits = {});
  ~CompanionServer();
  CompanionServer(const CompanionServer&) = delete;
  CompanionServer& operator=(const CompanionServer&) = delete;

  // Binds the listening socket; port 0 takes any free port. `host` is a numeric address or a
  // name of this machine. A failure when the address cannot be bound (in use, not local, no
  // permission), its reason saying why.
  base::Outcome bind(const std::string& host, int port);
  int port() const;

  // Serves until stop(); a success after a clean stop, a failure when the server is not bound,
  // runs already, or the library could not start (the reason says which). Returns at once when
  // stop() came first.
  base::Outcome run();

  // Ends run() from any thread and waits until it has returned; no connection is accepted
  // any more, waiting connections are closed at once, and answers under way are given up to
  // the write timeout to finish. Safe before, during and after run(), and more than once.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace server
