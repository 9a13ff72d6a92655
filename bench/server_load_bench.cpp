// The companion server under load, on loopback: the built quorvel-server (its access log
// going to a file, as scripts/run has it) against a load of 200 clients of 1000 requests each,
// once on kept connections and once with a new connection for every request; beside it the
// same load against a minimal server of the same thread count that answers every request head
// with the same bytes the companion server sends (the floor: loopback, the kernel and the load
// itself). Counters: requests per second, p50 and p99 of the time from sending a request to
// having its whole answer, and the server's resident memory. BM_ServerMemory runs 500 000
// requests on kept connections and reports how much the server's resident memory grew.
//
// The load: 4 threads, each driving its share of the clients with epoll, every client with one
// request outstanding at a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/server_files.h"

// Each benchmark picks a server, has runLoad put the client threads on its port, and hands the
// merged result on to become counters. The client threads share nothing: each fills its own
// LoadResult, and these are added up after the join. Both servers are function-local statics,
// started on first use and kept until the process exits, so later benchmarks meet a server that
// has already worked. The floor needs the companion first, because the bytes it replays are
// captured from a live answer. Iteration times are the wall time of the load, set by hand, so
// starting a server is not measured.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClients = 200;
constexpr int kRequestsPerClient = 1000;
constexpr int kLoadThreads = 4;
constexpr int kServerThreads = 8;  // the companion server's default

constexpr const char* kTarget = "/dm.txt";

// HTTP/1.1 keeps a connection open unless told otherwise, so the kept variant needs no header of
// its own. The last "\r\n" is the empty line that ends the head.
std::string requestFor(bool keepAlive) {
  return std::string("GET ") + kTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

// The returned socket may still be connecting, since EINPROGRESS is the normal outcome of a
// non-blocking connect. The caller owns it and must close it. A connect that fails at once gives
// -1, while a failure to create the socket throws.
int connectNonBlocking(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole answer's size once its head is in `bytes`; 0 while the head is incomplete.
std::size_t answerSize(const std::string& bytes) {
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) return 0;
  // The name is matched exactly, case included. A match beyond headEnd lies in the body and is
  // ignored, so the answer then counts as a head without a body.
  const std::size_t field = bytes.find("Content-Length: ");
  if (field == std::string::npos || field > headEnd) return headEnd + 4;
  // 16 is the length of "Content-Length: " and 4 that of the empty line's bytes. With headEnd at
  // 100 and a length of 50, the whole answer is 154 bytes.
  return headEnd + 4 + std::strtoull(bytes.c_str() + field + 16, nullptr, 10);
}

// A failure ends its client, so `failed` counts clients given up, not requests lost. The requests
// such a client had left appear in neither count.
struct LoadResult {
  std::size_t answered = 0;
  std::size_t failed = 0;
  double seconds = 0;
  std::vector<double> latencies;  // seconds, one per answer
};

// One load thread: its clients, each sending `perClient` requests one after the other.
void driveClients(int port, bool keepAlive, int clients, int perClient, LoadResult& result) {
  // An fd of -1 marks a client that is finished or could not connect. `sent` stays false while the
  // connection is being made, which tells the loop how to read the next event.
  struct Client {
    int fd = -1;
    int done = 0;
    bool sent = false;
    std::string received;
    Clock::time_point sentAt;
  };
  const std::string request = requestFor(keepAlive);
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  std::vector<Client> all(static_cast<std::size_t>(clients));
  int active = 0;
  // Used for the first connection and for each reconnection, so it resets the per-connection state
  // but leaves `done` alone. It counts its own failure; adjusting `active` is left to the caller.
  const auto open = [&](std::size_t index) {
    Client& client = all[index];
    client.fd = connectNonBlocking(port);
    client.sent = false;
    client.received.clear();
    if (client.fd < 0) {
      ++result.failed;
      return false;
    }
    const int one = 1;
    ::setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    epoll_event event{};
    // EPOLLOUT reports the end of the connect, which is the moment the request can be sent.
    event.events = EPOLLOUT | EPOLLIN;
    event.data.u64 = index;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, client.fd, &event);
    return true;
  };
  const auto send = [&](std::size_t index) {
    Client& client = all[index];
    // The clock starts after the connection is made, so latencies leave out connection set-up even
    // when every request has its own connection.
    client.sentAt = Clock::now();
    client.sent = ::send(client.fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(request.size());
    epoll_event event{};
    // EPOLLOUT is dropped once the request is out. The socket stays writable and epoll is
    // level-triggered here, so keeping it would wake the loop without pause.
    event.events = EPOLLIN;
    event.data.u64 = index;
    ::epoll_ctl(epoll, EPOLL_CTL_MOD, client.fd, &event);
    return client.sent;
  };
  // Closing the socket also takes it out of the epoll set. `active` must drop once per client, as
  // the main loop ends when it reaches zero.
  const auto finish = [&](std::size_t index) {
    ::close(all[index].fd);
    all[index].fd = -1;
    --active;
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (open(i)) ++active;
  }
  std::vector<epoll_event> events(static_cast<std::size_t>(clients));
  char block[65536];
  while (active > 0) {
    // Leaving on the timeout adds nothing to `failed`; the stall shows as an `answered` total
    // below the expected number.
    const int ready = ::epoll_wait(epoll, events.data(), clients, 10000);
    if (ready <= 0) break;  // nothing for 10 s: the server is stuck
    for (int e = 0; e < ready; ++e) {
      const std::size_t index = events[static_cast<std::size_t>(e)].data.u64;
      Client& client = all[index];
      if (client.fd < 0) continue;
      // The first event of a connection means the connect has ended, well or badly. After a
      // refused connect the send fails, so that case is counted here too.
      if (!client.sent) {
        if (!send(index)) {
          ++result.failed;
          finish(index);
        }
        continue;
      }
      const ssize_t got = ::recv(client.fd, block, sizeof block, 0);
      // Zero means the server closed before the answer was complete, which counts as a failure
      // just like a receive error. EAGAIN merely means there is nothing to read yet.
      if (got <= 0) {
        if (got < 0 && errno == EAGAIN) continue;
        ++result.failed;
        finish(index);
        continue;
      }
      client.received.append(block, static_cast<std::size_t>(got));
      const std::size_t size = answerSize(client.received);
      // An answer may arrive in several pieces. The client keeps what it has and waits for the
      // next event until the head and the announced body are both there.
      if (size == 0 || client.received.size() < size) continue;
      result.latencies.push_back(
          std::chrono::duration<double>(Clock::now() - client.sentAt).count());
      ++result.answered;
      ++client.done;
      if (client.done == perClient) {
        finish(index);
      } else if (keepAlive) {
        // Just this answer's bytes are removed, so the next size is worked out from the start of
        // the next head.
        client.received.erase(0, size);
        if (!send(index)) {
          ++result.failed;
          finish(index);
        }
      } else {
        ::close(client.fd);
        // A successful reopening leaves `active` as it is, because the same client goes on. On
        // failure open has already counted it, so only `active` is left to correct.
        if (!open(index)) --active;
      }
    }
  }
  ::close(epoll);
}

LoadResult runLoad(int port, bool keepAlive, int clients = kClients,
                   int perClient = kRequestsPerClient) {
  // Sized before any thread starts and not resized afterwards, so the reference each thread holds
  // to its element stays valid.
  std::vector<LoadResult> parts(kLoadThreads);
  std::vector<std::thread> threads;
  const Clock::time_point start = Clock::now();
  for (int t = 0; t < kLoadThreads; ++t) {
    // The remainder goes to the first threads, one client each: 200 clients give 50 per thread,
    // 202 would give 51, 51, 50 and 50.
    const int share = clients / kLoadThreads + (t < clients % kLoadThreads ? 1 : 0);
    threads.emplace_back([&, t, share] {
      driveClients(port, keepAlive, share, perClient, parts[static_cast<std::size_t>(t)]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  LoadResult total;
  // Taken after the last join, so the slowest thread sets the duration.
  total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (LoadResult& part : parts) {
    total.answered += part.answered;
    total.failed += part.failed;
    total.latencies.insert(total.latencies.end(), part.latencies.begin(), part.latencies.end());
  }
  return total;
}

// Reorders `values` in place, which is why it takes a non-const reference; no full sort is needed.
// The rank is rounded down: for 200000 values and 0.99, 0.99 * 199999 gives index 197999.
double percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  const std::size_t at =
      static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// Finds the line of /proc/PID/status that begins with `key`; stol skips the blanks before the
// number and stops at the unit. Returns -1 when there is no such line, for instance because the
// process is gone.
long residentKiB(pid_t pid, const char* key = "VmRSS:") {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  }
  return -1;
}

// The built companion server on a free port, its standard error going to a log file.
class CompanionProcess {
 public:
  CompanionProcess() {
    m_log = (m_files.dir() / "server.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments{
        QUORVEL_SERVER_EXECUTABLE, "--port", "0", "--root", m_files.root().string(), "--quotes",
        m_files.quotes().string()};
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, so that vector must stay alive and unchanged
    // until posix_spawn has returned.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the server");
    }
    posix_spawn_file_actions_destroy(&actions);
    const std::string marker = "listening on http://127.0.0.1:";
    // Port 0 leaves the choice of port to the system, so the first log line is the one place to
    // learn it. The file is reopened every 10 ms until that line shows the marker, for at most 10
    // s.
    for (const Clock::time_point deadline = Clock::now() + 10s; Clock::now() < deadline;) {
      std::ifstream in(m_log);
      std::string line;
      if (std::getline(in, line) && line.find(marker) != std::string::npos) {
        m_port = std::atoi(line.c_str() + line.find(marker) + marker.size());
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("the server did not start");
  }
  // Waiting for the child after the signal means it has ended before m_files is destroyed.
  ~CompanionProcess() {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  int port() const { return m_port; }
  pid_t pid() const { return m_pid; }

 private:
  server::testing::ServerFiles m_files;
  std::string m_log;
  pid_t m_pid = -1;
  int m_port = 0;
};

// Everything the server sends for one request (with or without Connection: close).
std::string answerBytes(int port, bool keepAlive) {
  const int fd = connectNonBlocking(port);
  // Back in blocking mode, send waits for the connect to finish and recv waits for data, so this
  // single exchange needs no epoll.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const std::string request = requestFor(keepAlive);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string bytes;
  char block[65536];
  while (answerSize(bytes) == 0 || bytes.size() < answerSize(bytes)) {
    const ssize_t got = ::recv(fd, block, sizeof block, 0);
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// The floor: kServerThreads threads, each waiting with epoll on the shared listening socket
// and its own connections, answering each request head (up to its empty line) with fixed
// bytes, and closing after the answer when the head asked for it.
class EchoFloor {
 public:
  EchoFloor(std::string keepAnswer, std::string closeAnswer)
      : m_keepAnswer(std::move(keepAnswer)), m_closeAnswer(std::move(closeAnswer)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is left at zero, so bind picks a free port and getsockname then writes it into
    // `address`.
    if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, SOMAXCONN) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("the floor server cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The threads start last because serve uses the listening socket and the eventfd from its
    // first lines.
    for (int i = 0; i < kServerThreads; ++i) m_threads.emplace_back([this] { serve(); });
  }
  ~EchoFloor() {
    const std::uint64_t one = 1;
    // One write stops all the threads: nobody reads the eventfd, so it stays readable for each of
    // them. The shared descriptors are closed only after the joins, when no thread can still be
    // waiting on them.
    [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
    for (std::thread& thread : m_threads) thread.join();
    ::close(m_listen);
    ::close(m_stop);
  }
  int port() const { return m_port; }

 private:
  void serve() {
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    // EPOLLEXCLUSIVE spares waking every thread for one new connection. The stop event below is
    // registered without it, since that one must reach them all.
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.fd = m_listen;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, m_listen, &event);
    event.events = EPOLLIN;
    event.data.fd = m_stop;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, m_stop, &event);
    // The keys double as the list of open connections that the thread closes when it stops.
    std::unordered_map<int, std::string> buffers;  // of this thread's connections
    epoll_event ready[256];
    char block[65536];
    for (;;) {
      const int count = ::epoll_wait(epoll, ready, 256, -1);
      for (int i = 0; i < count; ++i) {
        const int fd = ready[i].data.fd;
        if (fd == m_stop) {
          for (const auto& [connection, unused] : buffers) ::close(connection);
          ::close(epoll);
          return;
        }
        if (fd == m_listen) {
          // Accepts until the queue is empty or another thread has taken the rest. This relies on
          // the listening socket being non-blocking; otherwise the last accept would hang the
          // thread.
          for (;;) {
            const int accepted =
                ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (accepted < 0) break;
            const int one = 1;
            ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            buffers[accepted].clear();
            epoll_event added{};
            added.events = EPOLLIN;
            added.data.fd = accepted;
            ::epoll_ctl(epoll, EPOLL_CTL_ADD, accepted, &added);
          }
          continue;
        }
        std::string& buffer = buffers[fd];
        const ssize_t got = ::recv(fd, block, sizeof block, 0);
        if (got <= 0) {
          if (got < 0 && errno == EAGAIN) continue;
          ::close(fd);
          buffers.erase(fd);
          continue;
        }
        buffer.append(block, static_cast<std::size_t>(got));
        bool closing = false;
        // One read can bring several heads, or part of one, so complete heads are answered in turn
        // and a partial one stays in the buffer. If the close header is absent, find gives npos,
        // which is not below `end`, and `closing` stays false.
        for (std::size_t end; !closing && (end = buffer.find("\r\n\r\n")) != std::string::npos;) {
          closing = buffer.find("Connection: close") < end;
          const std::string& answer = closing ? m_closeAnswer : m_keepAnswer;
          [[maybe_unused]] const ssize_t sent =
              ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
          buffer.erase(0, end + 4);
        }
        if (closing) {
          ::shutdown(fd, SHUT_WR);
          ::close(fd);
          buffers.erase(fd);
        }
      }
    }
  }

  // Both answers are fixed before the threads start and only read afterwards, so the threads share
  // them without a lock.
  std::string m_keepAnswer;
  std::string m_closeAnswer;
  int m_listen = -1;
  int m_stop = -1;
  int m_port = 0;
  std::vector<std::thread> m_threads;
};

CompanionProcess& companion() {
  static CompanionProcess process;
  return process;
}

EchoFloor& floorServer() {
  // Calling companion() here completes its construction before the floor's, so at exit the floor
  // is destroyed first.
  static EchoFloor floor(answerBytes(companion().port(), true),
                         answerBytes(companion().port(), false));
  return floor;
}

void report(benchmark::State& state, LoadResult& result, pid_t serverPid) {
  state.SetIterationTime(result.seconds);
  state.counters["req_per_s"] = static_cast<double>(result.answered) / result.seconds;
  state.counters["p50_ms"] = percentile(result.latencies, 0.50) * 1000;
  state.counters["p99_ms"] = percentile(result.latencies, 0.99) * 1000;
  state.counters["failed"] = static_cast<double>(result.failed);
  // The floor runs inside this process and passes -1, so it gets no memory counters. VmHWM is the
  // peak since the server started, including earlier benchmarks.
  if (serverPid > 0) {
    state.counters["server_rss_MB"] = static_cast<double>(residentKiB(serverPid)) / 1024;
    state.counters["server_peak_MB"] = static_cast<double>(residentKiB(serverPid, "VmHWM:")) / 1024;
  }
  // Expects 200 * 1000 = 200000 answers, so it fits only loads run with runLoad's default sizes.
  if (result.answered != static_cast<std::size_t>(kClients) * kRequestsPerClient) {
    state.SkipWithError("not every request was answered");
  }
}

// arg 0: the companion server, 1: the floor.
void BM_KeptConnections(benchmark::State& state) {
  const bool isFloor = state.range(0) == 1;
  const int port = isFloor ? floorServer().port() : companion().port();
  for (auto _ : state) {
    LoadResult result = runLoad(port, true);
    report(state, result, isFloor ? -1 : companion().pid());
  }
  state.SetLabel(isFloor ? "floor" : "quorvel-server");
}
// One iteration is already a full load. Manual time makes the benchmark take the seconds that
// report sets.
BENCHMARK(BM_KeptConnections)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ConnectionPerRequest(benchmark::State& state) {
  const bool isFloor = state.range(0) == 1;
  const int port = isFloor ? floorServer().port() : companion().port();
  for (auto _ : state) {
    // Each client connects 1000 times here. Connection set-up lowers the requests per second but
    // is not part of the latencies.
    LoadResult result = runLoad(port, false);
    report(state, result, isFloor ? -1 : companion().pid());
  }
  state.SetLabel(isFloor ? "floor" : "quorvel-server");
}
BENCHMARK(BM_ConnectionPerRequest)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Resident memory of the server before and after 500 000 more requests on kept connections
// (after a first 100 000 that let it reach its working size).
void BM_ServerMemory(benchmark::State& state) {
  const pid_t pid = companion().pid();
  for (auto _ : state) {
    // 200 * 500 makes the 100 000 warm-up requests; their result is dropped, and the memory
    // reading follows once they are done.
    runLoad(companion().port(), true, kClients, 500);
    const long before = residentKiB(pid);
    // 200 * 2500 gives the 500 000 requests checked below. That check is written out here because
    // report expects the default load.
    LoadResult result = runLoad(companion().port(), true, kClients, 2500);
    const long after = residentKiB(pid);
    state.SetIterationTime(result.seconds);
    state.counters["requests"] = static_cast<double>(result.answered);
    state.counters["rss_before_MB"] = static_cast<double>(before) / 1024;
    state.counters["rss_growth_MB"] = static_cast<double>(after - before) / 1024;
    if (result.answered != 500000u) state.SkipWithError("not every request was answered");
  }
}
BENCHMARK(BM_ServerMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
