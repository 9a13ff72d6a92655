#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/companion_server.h"

namespace server::testing {

// A companion server on a free loopback port, serving on its own thread; stopped and joined
// when the test ends. Keeps every access line.
class RunningServer {
 public:
  explicit RunningServer(const ServerConfig& config, ConnectionLimits limits = {})
      : m_server(
            config,
            [this](const std::string& line) {
              const std::lock_guard lock(m_mutex);
              m_lines.push_back(line);
            },
            limits) {
    if (const base::Outcome bound = m_server.bind("127.0.0.1", 0); !bound.ok())
      throw std::runtime_error(bound.reason());
    m_thread = std::thread([this] { m_clean = m_server.run().ok(); });
  }
  ~RunningServer() { stop(); }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  // Stops the server; true when run() reported a clean stop.
  bool stop() {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
    return m_clean;
  }

  int port() const { return m_server.port(); }
  std::vector<std::string> lines() {
    const std::lock_guard lock(m_mutex);
    return m_lines;
  }

 private:
  CompanionServer m_server;
  std::thread m_thread;
  bool m_clean = false;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace server::testing
