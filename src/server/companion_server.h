#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/request_handler.h"

namespace server {

// One access log line: local time, client address, method, target (path with query), status
// and body bytes, e.g. "2024-05-06 09:30:01 127.0.0.1:50312 GET /obv.asp?dm=600000 200 31877".
// Bytes of the target outside printable ASCII are written as \xHH, so a line stays one line.
std::string formatAccessLine(std::string_view time, std::string_view clientAddress, int clientPort,
                             std::string_view method, std::string_view target, int status,
                             std::size_t bytes);

// What one client may take of the server. A connection waits for its request without holding
// a worker: one thread gathers the request heads of all connections, and a head is handed to
// the workers only once it is complete, so clients that send nothing, or send slowly, cost a
// descriptor each and keep no one else waiting.
struct ConnectionLimits {
  // The whole request head (request line and headers) must arrive within this time of the
  // connection being accepted, or of the previous answer on it; then the connection is closed
  // (with 408 when part of a head had come).
  std::chrono::milliseconds readTimeout{5000};
  // An answer is abandoned, and its connection closed, when the client takes none of it for
  // this long.
  std::chrono::milliseconds writeTimeout{5000};
  // A longer head is answered 414 (no line end yet) or 431, and its connection closed.
  std::size_t maxHeadBytes = 32 * 1024;
  std::size_t workerThreads = 8;
  std::size_t maxRequestsPerConnection = 100;
};

// The HTTP server around handleRequest: a pool of worker threads answers requests
// concurrently, and every answered request produces one access line. Requests that carry a
// body are answered without reading it, and their connection is closed after the answer.
class CompanionServer {
 public:
  // Receives each access line (without a line end), from any thread, one at a time.
  using LogSink = std::function<void(const std::string& line)>;

  CompanionServer(ServerConfig config, LogSink log, ConnectionLimits limits = {});
  ~CompanionServer();
  CompanionServer(const CompanionServer&) = delete;
  CompanionServer& operator=(const CompanionServer&) = delete;

  // Binds the listening socket; port 0 takes any free port. False when the address cannot
  // be bound (in use, not local, no permission); errorText() then says why.
  bool bind(const std::string& host, int port);
  int port() const;
  const std::string& errorText() const;

  // Serves until stop(); true after a clean stop. Returns at once when stop() came first.
  bool run();

  // Ends run() from any thread and waits until it has returned; requests whose head has come
  // are answered first, waiting connections are closed. Safe before, during and after run(),
  // and more than once.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace server
