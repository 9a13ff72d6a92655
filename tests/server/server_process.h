#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace server::testing {

// The built quorvel-server as a child process with its standard error on a pipe.
class ServerProcess {
 public:
  // `executable`: the built server, or a copy of it (testing_support::copyProgramInto).
  explicit ServerProcess(const std::vector<std::string>& arguments,
                         const std::string& executable = QUORVEL_SERVER_EXECUTABLE) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    m_stderr = pipeEnds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all{executable};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&m_pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + all[0]);
  }
  ~ServerProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_stderr);
  }

  // The next line of standard error; empty at its end or when none comes within 10 s.
  std::optional<std::string> readLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (const std::size_t end = m_buffer.find('\n'); end != std::string::npos) {
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd wait{m_stderr, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
        return std::nullopt;
      }
      char block[4096];
      const ssize_t got = ::read(m_stderr, block, sizeof block);
      if (got <= 0) return std::nullopt;
      m_buffer.append(block, static_cast<std::size_t>(got));
    }
  }

  // The port from the start-up line "... listening on http://HOST:PORT/ ..."; 0 when none.
  int readListeningPort() {
    const std::optional<std::string> line = readLine();
    if (!line) return 0;
    const std::size_t at = line->find("listening on http://127.0.0.1:");
    if (at == std::string::npos) return 0;
    return std::atoi(line->c_str() + at +
                     std::string_view("listening on http://127.0.0.1:").size());
  }

  // Waits for the process to end; its wait status.
  int waitForExit() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return status;
  }

  void signal(int number) const { ::kill(m_pid, number); }
  pid_t pid() const { return m_pid; }

  // True while the process has not ended (it has neither crashed nor exited).
  bool running() const {
    int status = 0;
    return m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == 0;
  }

  // Stops the process with SIGTERM; every line it wrote to standard error until its end, and
  // its wait status.
  std::vector<std::string> stopAndReadLines(int& status) {
    signal(SIGTERM);
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = readLine()) lines.push_back(*line);
    status = waitForExit();
    return lines;
  }

 private:
  pid_t m_pid = -1;
  int m_stderr = -1;
  std::string m_buffer;
};

}  // namespace server::testing
