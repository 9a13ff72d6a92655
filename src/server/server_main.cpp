// quorvel-server: serves the stock code table and the energy K-line pages over HTTP.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/command_options.h"
#include "base/version.h"
#include "server/companion_server.h"
#include "server/server_options.h"

namespace {

void writeErrorLine(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The access log on standard error, buffered: lines are written together at most a tenth of
// a second after they came (a write and a flush for every request would make every answering
// thread wait its turn for a system call), and all of them when the server ends.
class AccessLog {
 public:
  AccessLog() : m_flusher([this] { flushWhileRunning(); }) {}
  ~AccessLog() {
    {
      const std::lock_guard lock(m_mutex);
      m_ending = true;
    }
    m_wake.notify_all();
    m_flusher.join();
    std::fflush(stderr);
  }
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  void write(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    m_pending = true;
  }

 private:
  void flushWhileRunning() {
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
      m_wake.wait_for(lock, std::chrono::milliseconds(100));
      if (m_pending.exchange(false)) std::fflush(stderr);
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_ending = false;
  std::atomic<bool> m_pending = false;
  std::thread m_flusher;
};

}  // namespace

int main(int argc, char** argv) {
  // Fully buffered, so that access lines collect; the other lines are flushed at once.
  std::setvbuf(stderr, nullptr, _IOFBF, 64 * 1024);
  const base::Result<server::ServerOptions> parsed =
      server::parseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok()) {
    writeErrorLine("quorvel-server: " + parsed.reason());
    writeErrorLine("用 quorvel-server --help 查看用法。");
    return base::kExitUsage;
  }
  const server::ServerOptions& options = parsed.value();
  if (options.help) {
    std::fputs(server::kServerUsage, stdout);
    return base::kExitOk;
  }
  if (options.version) {
    std::printf("quorvel-server %s\n", base::kVersion);
    return base::kExitOk;
  }

  // Both directories must be there and readable: a server that would answer 404 to everything
  // does not start.
  for (const auto& [option, directory] :
       {std::pair<const char*, const std::string&>{"--root", options.config.root},
        std::pair<const char*, const std::string&>{"--quotes", options.config.quotes}}) {
    if (const base::Outcome served = server::checkServedDirectory(directory); !served.ok()) {
      writeErrorLine(std::string("quorvel-server: cannot serve ") + option + " " + directory +
                     ": " + served.reason());
      return base::kExitFailed;
    }
  }

  // SIGINT and SIGTERM are taken by one watcher thread (sigwait), never by a handler: they are
  // blocked before any thread starts, so every worker inherits the mask. A client that goes
  // away mid-answer must not end the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Every waiting client holds a descriptor: take all the process may have, not only the usual
  // soft limit of 1024.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  AccessLog accessLog;  // after the signals are blocked: its thread must not take them
  server::CompanionServer companion(
      options.config, [&accessLog](const std::string& line) { accessLog.write(line); },
      options.limits);
  if (const base::Outcome bound = companion.bind(options.host, options.port); !bound.ok()) {
    writeErrorLine("quorvel-server: cannot listen on " +
                   server::hostAndPort(options.host, options.port) + ": " + bound.reason());
    return base::kExitFailed;
  }
  writeErrorLine("quorvel-server: listening on " +
                 server::listeningUrl(options.host, companion.port()) + " (root " +
                 options.config.root + ", quotes " + options.config.quotes + ")");

  std::atomic<bool> signalled = false;
  std::thread watcher([&] {
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    signalled = true;
    companion.stop();
  });
  const base::Outcome ran = companion.run();
  if (!ran.ok()) writeErrorLine("quorvel-server: " + ran.reason());
  if (!signalled) {
    // The server ended on its own: wake the watcher with a signal it is waiting for (blocked
    // and taken by its sigwait, so it ends no thread).
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
    pthread_kill(watcher.native_handle(), SIGTERM);
  }
  watcher.join();
  writeErrorLine(ran.ok() ? "quorvel-server: stopped" : "quorvel-server: stopped after an error");
  return ran.ok() ? base::kExitOk : base::kExitFailed;
}
