#pragma once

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

// The HTTP server around handleRequest: a pool of worker threads answers requests
// concurrently, and every answered request produces one access line.
class CompanionServer {
 public:
  // Receives each access line (without a line end), from any worker thread, one at a time.
  using LogSink = std::function<void(const std::string& line)>;

  CompanionServer(ServerConfig config, LogSink log);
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

  // Ends run() from any thread and waits until it has returned; in-flight requests are
  // answered first. Safe before, during and after run(), and more than once.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace server
