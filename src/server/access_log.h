#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace server {

// One access log line: local time, client address, method, target (path with query), status
// and body bytes, e.g. "2024-05-06 09:30:01 127.0.0.1:50312 GET /obv.asp?dm=600000 200 31877".
// Bytes of the target outside printable ASCII are written as \xHH, so a line stays one line.
std::string formatAccessLine(std::string_view time, std::string_view clientAddress, int clientPort,
                             std::string_view method, std::string_view target, int status,
                             std::size_t bytes);

// The local time of an access line, "YYYY-MM-DD HH:MM:SS", worked out once a second on each
// thread (localtime_r takes a lock of the C library that every answering thread would wait for).
std::string accessLineTimeNow();

// The server's access log: each request answered (or refused) becomes one line, stamped with
// the local time, handed to the sink from any thread, one line at a time.
class AccessLog {
 public:
  // Receives each access line (without a line end).
  using Sink = std::function<void(const std::string& line)>;

  explicit AccessLog(Sink sink) : m_sink(std::move(sink)) {}

  // The line of a request from `clientAddress`:`clientPort`; an empty method or target is
  // written "-" (a head refused before they were read).
  void record(std::string_view clientAddress, int clientPort, std::string_view method,
              std::string_view target, int status, std::size_t bytes);

 private:
  const Sink m_sink;
  std::mutex m_mutex;
};

}  // namespace server
