// The companion server under load, on loopback: the built quorvel-server (its access log
// going to a file, as scripts/run has it) against a load of 200 clients of 1000 requests each,
// once on kept connections and once with a new connection for every request; beside it the
// same load against a minimal server of the same thread count that answers every request head
// with the same bytes the companion server sends (the floor: loopback, the kernel and the load
// itself). Counters: requests per second, p50 and p99 of the time from sending a request to
// having its whole answer, and the server's resident memory. BM_ServerMemory runs 500 000
// requests on kept connections and reports how much the server's resident memory grew.
// BM_PageBesideCodeTable times one energy K-line page, and dm.txt itself, on a kept connection
// with a dm.txt of 5300 and of 200 000 records; BM_PagesOf32ClientsMemory has 32 clients ask
// for pages at once on the larger table and reports the server's peak memory.
// BM_RequestsWhileOneClientHoldsConnections times real requests while one client holds 5000
// idle connections (more than the server keeps), once holding them, once opening again every
// one the server closes.
//
// The load: 4 threads, each driving its share of the clients with epoll, every client with one
// request outstanding at a time.
//
//   server_load_bench [--server-port PORT [--server-pid PID]] [BENCHMARK OPTIONS...]
//
// With --server-port, BM_KeptConnections/2 and BM_ConnectionPerRequest/2 put the same load on
// another server already listening on 127.0.0.1:PORT and serving the same dm.txt (the fixture
// tests/data/server_dm_gb18030_crlf.txt), such as nginx under bench/server_beside_nginx.sh; with
// --server-pid its memory is reported too. Without it they are skipped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/loopback_socket.h"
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

std::string requestFor(bool keepAlive, const char* target = kTarget) {
  return std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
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
void driveClients(int port, bool keepAlive, int clients, int perClient, LoadResult& result,
                  const char* target) {
  struct Client {
    int fd = -1;
    int done = 0;
    bool sent = false;
    std::string received;
    Clock::time_point sentAt;
  };
  const std::string request = requestFor(keepAlive, target);
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  std::vector<Client> all(static_cast<std::size_t>(clients));
  int active = 0;
  const auto open = [&](std::size_t index) {
    Client& client = all[index];
    client.fd = server::testing::connectToLoopback(port);
    client.sent = false;
    client.received.clear();
    if (client.fd < 0) {
      ++result.failed;
      return false;
    }
    const int one = 1;
    ::setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    epoll_event event{};
    event.events = EPOLLOUT | EPOLLIN;
    event.data.u64 = index;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, client.fd, &event);
    return true;
  };
  const auto send = [&](std::size_t index) {
    Client& client = all[index];
    client.sentAt = Clock::now();
    client.sent = ::send(client.fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(request.size());
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = index;
    ::epoll_ctl(epoll, EPOLL_CTL_MOD, client.fd, &event);
    return client.sent;
  };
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
    const int ready = ::epoll_wait(epoll, events.data(), clients, 10000);
    if (ready <= 0) break;  // nothing for 10 s: the server is stuck
    for (int e = 0; e < ready; ++e) {
      const std::size_t index = events[static_cast<std::size_t>(e)].data.u64;
      Client& client = all[index];
      if (client.fd < 0) continue;
      if (!client.sent) {
        if (!send(index)) {
          ++result.failed;
          finish(index);
        }
        continue;
      }
      const ssize_t got = ::recv(client.fd, block, sizeof block, 0);
      if (got <= 0) {
        if (got < 0 && errno == EAGAIN) continue;
        ++result.failed;
        finish(index);
        continue;
      }
      client.received.append(block, static_cast<std::size_t>(got));
      const std::size_t size = answerSize(client.received);
      if (size == 0 || client.received.size() < size) continue;
      result.latencies.push_back(
          std::chrono::duration<double>(Clock::now() - client.sentAt).count());
      ++result.answered;
      ++client.done;
      if (client.done == perClient) {
        finish(index);
      } else if (keepAlive) {
        client.received.erase(0, size);
        if (!send(index)) {
          ++result.failed;
          finish(index);
        }
      } else {
        ::close(client.fd);
        if (!open(index)) --active;
      }
    }
  }
  ::close(epoll);
}

LoadResult runLoad(int port, bool keepAlive, int clients = kClients,
                   int perClient = kRequestsPerClient, const char* target = kTarget) {
  std::vector<LoadResult> parts(kLoadThreads);
  std::vector<std::thread> threads;
  const Clock::time_point start = Clock::now();
  for (int t = 0; t < kLoadThreads; ++t) {
    const int share = clients / kLoadThreads + (t < clients % kLoadThreads ? 1 : 0);
    if (share == 0) continue;
    threads.emplace_back([&, t, share] {
      driveClients(port, keepAlive, share, perClient, parts[static_cast<std::size_t>(t)], target);
    });
  }
  for (std::thread& thread : threads) thread.join();
  LoadResult total;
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

// The built companion server on a free port, its standard error going to a log file; with
// `codeTable`, that is its dm.txt instead of the fixture's.
class CompanionProcess {
 public:
  explicit CompanionProcess(const std::string& codeTable = {}) {
    if (!codeTable.empty()) server::testing::writeBytes(m_files.root() / "dm.txt", codeTable);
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
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the server");
    }
    posix_spawn_file_actions_destroy(&actions);
    const std::string marker = "listening on http://127.0.0.1:";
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
  const int fd = server::testing::connectToLoopback(port);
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

// --server-port and --server-pid: another server to load, -1 when not given.
int g_givenPort = -1;
pid_t g_givenPid = -1;

// The port and process of the server of argument 0 (the companion server), 1 (the floor) or
// 2 (the given server); the label names it.
struct LoadTarget {
  int port;
  pid_t pid;
  const char* label;
};

bool targetOf(const benchmark::State& state, LoadTarget& target) {
  switch (state.range(0)) {
    case 0:
      target = {companion().port(), companion().pid(), "quorvel-server"};
      return true;
    case 1:
      target = {floorServer().port(), -1, "floor"};
      return true;
    default:
      target = {g_givenPort, g_givenPid, "given server"};
      return g_givenPort > 0;
  }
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

// arg 0: the companion server, 1: the floor, 2: the server of --server-port.
void BM_KeptConnections(benchmark::State& state) {
  LoadTarget target{};
  if (!targetOf(state, target)) return state.SkipWithError("no --server-port given");
  for (auto _ : state) {
    LoadResult result = runLoad(target.port, true);
    report(state, result, target.pid);
  }
  state.SetLabel(target.label);
}
BENCHMARK(BM_KeptConnections)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ConnectionPerRequest(benchmark::State& state) {
  LoadTarget target{};
  if (!targetOf(state, target)) return state.SkipWithError("no --server-port given");
  for (auto _ : state) {
    LoadResult result = runLoad(target.port, false);
    report(state, result, target.pid);
  }
  state.SetLabel(target.label);
}
BENCHMARK(BM_ConnectionPerRequest)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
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

// --- The energy K-line page beside the code table ------------------------------------------

// A dm.txt of `records` records in GB18030 with CR LF, each made from the fixture's record of
// 600000 (82 bytes: its name followed by the record's number), the codes running around 600000,
// whose quote file the page shows; the first record's code is 0 (the first is never named).
// 200 000 records make 16.4 MB, under the 16 MiB the server hands out.
std::string largeCodeTable(int records) {
  const std::string fixture = server::testing::codeTableFixture();
  const std::size_t start = fixture.find("\r\n") + 2;
  const std::string line = fixture.substr(start, fixture.find("\r\n", start) + 2 - start);
  const std::size_t comma = line.find(',');
  const std::size_t tab = line.find('\t');
  const std::string name = line.substr(comma + 1, tab - comma - 1);
  const std::string rest = line.substr(tab);
  std::string text;
  text.reserve(static_cast<std::size_t>(records) * (line.size() + 8));
  char number[16];
  for (int i = 0; i < records; ++i) {
    std::snprintf(number, sizeof number, "%06d,", i == 0 ? 0 : 600000 - records / 2 + i);
    text += number;
    text += name;
    std::snprintf(number, sizeof number, "%06d", i);
    text += number;
    text += rest;
  }
  return text;
}

// A companion server for each table size, started once.
CompanionProcess& serverWithRecords(int records) {
  static std::map<int, std::unique_ptr<CompanionProcess>> servers;
  std::unique_ptr<CompanionProcess>& server = servers[records];
  if (!server) server = std::make_unique<CompanionProcess>(largeCodeTable(records));
  return *server;
}

// One blocking connection kept for one request after the other.
class KeptConnection {
 public:
  explicit KeptConnection(int port) : m_fd(server::testing::connectToLoopback(port)) {
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~KeptConnection() { ::close(m_fd); }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // The whole answer to `request`; empty when the connection failed.
  std::string exchange(const std::string& request) {
    if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      return {};
    }
    std::string bytes = std::move(m_rest);
    m_rest.clear();
    char block[65536];
    while (answerSize(bytes) == 0 || bytes.size() < answerSize(bytes)) {
      const ssize_t got = ::recv(m_fd, block, sizeof block, 0);
      if (got <= 0) return {};
      bytes.append(block, static_cast<std::size_t>(got));
    }
    m_rest = bytes.substr(answerSize(bytes));
    bytes.resize(answerSize(bytes));
    return bytes;
  }

 private:
  int m_fd;
  std::string m_rest;
};

bool answeredOk(const std::string& bytes) { return bytes.rfind("HTTP/1.1 200 ", 0) == 0; }

// Time of one request after the other on a kept connection: the page of 600000 (arg 1 = 0),
// whose heading names the stock from dm.txt, or dm.txt itself (1), with a dm.txt of arg 0
// records.
void BM_PageBesideCodeTable(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const bool page = state.range(1) == 0;
  CompanionProcess& server = serverWithRecords(records);
  KeptConnection connection(server.port());
  const std::string request = requestFor(true, page ? "/obv.asp?dm=600000" : "/dm.txt");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string answer = connection.exchange(request);
    if (!answeredOk(answer)) {
      state.SkipWithError("no 200 answer");
      break;
    }
    bytes = answer.size();
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.SetLabel(page ? "/obv.asp?dm=600000" : "/dm.txt");
}
BENCHMARK(BM_PageBesideCodeTable)
    ->ArgsProduct({{5300, 200000}, {0, 1}})
    ->ArgNames({"records", "dm_txt"})
    ->Unit(benchmark::kMillisecond);

// 32 clients asking for the page at once, 200 requests each, on the 200 000-record table, from
// a server started for them (which has served nothing else): its resident memory at its peak
// (VmHWM, over its whole life) and at the end.
void BM_PagesOf32ClientsMemory(benchmark::State& state) {
  constexpr int kPageClients = 32;
  constexpr int kPerClient = 200;
  CompanionProcess server(largeCodeTable(200000));
  for (auto _ : state) {
    LoadResult result =
        runLoad(server.port(), true, kPageClients, kPerClient, "/obv.asp?dm=600000");
    state.SetIterationTime(result.seconds);
    state.counters["req_per_s"] = static_cast<double>(result.answered) / result.seconds;
    state.counters["p50_ms"] = percentile(result.latencies, 0.50) * 1000;
    state.counters["p99_ms"] = percentile(result.latencies, 0.99) * 1000;
    state.counters["server_rss_MB"] = static_cast<double>(residentKiB(server.pid())) / 1024;
    state.counters["server_peak_MB"] =
        static_cast<double>(residentKiB(server.pid(), "VmHWM:")) / 1024;
    if (result.answered != static_cast<std::size_t>(kPageClients) * kPerClient) {
      state.SkipWithError("not every request was answered");
    }
  }
}
BENCHMARK(BM_PagesOf32ClientsMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// --- Real requests while one client holds more connections than the server keeps ----------

// Raises this process's soft limit of open descriptors to its hard limit; false when that is
// below `needed`.
bool raiseDescriptorLimit(rlim_t needed) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  files.rlim_cur = files.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur >= needed;
}

// A client holding `count` idle connections to `port`, on its own thread; with `reopen`, every
// connection the server closes (or that fails) is opened again at once.
class ConnectionHolder {
 public:
  ConnectionHolder(int port, int count, bool reopen) : m_port(port), m_reopen(reopen) {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < count; ++i) open();
    m_thread = std::thread([this] { hold(); });
  }
  ~ConnectionHolder() {
    m_done = true;
    m_thread.join();
    for (const int fd : m_open) ::close(fd);
    ::close(m_epoll);
  }
  ConnectionHolder(const ConnectionHolder&) = delete;
  ConnectionHolder& operator=(const ConnectionHolder&) = delete;

  std::size_t closed() const { return m_closed; }

 private:
  void open() {
    const int fd = server::testing::connectToLoopback(m_port);
    if (fd < 0) return;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    m_open.insert(fd);
  }
  void hold() {
    std::vector<epoll_event> events(1024);
    while (!m_done) {
      const int ready = ::epoll_wait(m_epoll, events.data(), 1024, 20);
      for (int e = 0; e < ready; ++e) {
        const int fd = events[static_cast<std::size_t>(e)].data.fd;
        ::close(fd);  // also leaves the epoll set
        m_open.erase(fd);
        ++m_closed;
        if (m_reopen) open();
      }
    }
  }

  int m_port;
  bool m_reopen;
  int m_epoll = -1;
  std::unordered_set<int> m_open;  // only the holding thread touches it once started
  std::atomic<std::size_t> m_closed = 0;
  std::atomic<bool> m_done = false;
  std::thread m_thread;
};

// Seconds from connecting to the whole answer of one request on a new connection; negative
// when no 200 answer came within `wait`.
double timedRequest(int port, const std::string& request, std::chrono::milliseconds wait) {
  const Clock::time_point start = Clock::now();
  const int fd = server::testing::connectToLoopback(port);
  if (fd < 0) return -1;
  bool sent = false;
  std::string bytes;
  char block[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(start + wait - Clock::now());
    pollfd ready{fd, static_cast<short>(sent ? POLLIN : POLLOUT), 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    if (!sent) {
      sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(request.size());
      if (!sent) break;
      continue;
    }
    const ssize_t got = ::recv(fd, block, sizeof block, 0);
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
    if (answerSize(bytes) != 0 && bytes.size() >= answerSize(bytes)) {
      ::close(fd);
      return answeredOk(bytes) ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    }
  }
  ::close(fd);
  return -1;
}

// 200 real requests, one after the other, each on a new connection, while one client holds
// 5000 idle connections to the server (which keeps 4096): held only (arg 0), or every one the
// server closes opened again at once (1). Counters: the share answered within 100 ms, p50,
// p95 and the slowest answer (a request unanswered in 10 s counts as 10 s), and the holder's
// connections the server closed meanwhile.
void BM_RequestsWhileOneClientHoldsConnections(benchmark::State& state) {
  constexpr int kHeld = 5000;
  constexpr int kRequests = 200;
  if (!raiseDescriptorLimit(kHeld + 1000)) {
    state.SkipWithError("too few descriptors (ulimit -n)");
    return;
  }
  const bool reopen = state.range(0) == 1;
  CompanionProcess server;
  const std::string request = requestFor(false, "/obv.asp?dm=600000");
  for (auto _ : state) {
    ConnectionHolder holder(server.port(), kHeld, reopen);
    // Held once the server has begun closing the oldest to keep its count.
    for (const Clock::time_point until = Clock::now() + 10s;
         holder.closed() == 0 && Clock::now() < until;) {
      std::this_thread::sleep_for(10ms);
    }
    const std::size_t closedBefore = holder.closed();
    std::vector<double> seconds;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      const double taken = timedRequest(server.port(), request, 10s);
      seconds.push_back(taken < 0 ? 10.0 : taken);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    const auto within =
        std::count_if(seconds.begin(), seconds.end(), [](double taken) { return taken <= 0.1; });
    state.counters["within_100ms_pct"] = 100.0 * static_cast<double>(within) / kRequests;
    state.counters["p50_ms"] = percentile(seconds, 0.50) * 1000;
    state.counters["p95_ms"] = percentile(seconds, 0.95) * 1000;
    state.counters["max_ms"] = *std::max_element(seconds.begin(), seconds.end()) * 1000;
    state.counters["held_closed_before"] = static_cast<double>(closedBefore);
    state.counters["held_closed_during"] = static_cast<double>(holder.closed() - closedBefore);
  }
  state.SetLabel(reopen ? "held and re-opened" : "held");
}
BENCHMARK(BM_RequestsWhileOneClientHoldsConnections)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

// The benchmark library's main, after taking --server-port PORT and --server-pid PID out.
int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int k = 0; k < argc; ++k) {
    const std::string argument = argv[k];
    if ((argument == "--server-port" || argument == "--server-pid") && k + 1 < argc) {
      const int value = std::atoi(argv[++k]);
      if (value <= 0) {
        std::fprintf(stderr, "server_load_bench: %s needs a positive number\n", argument.c_str());
        return 2;
      }
      (argument == "--server-port" ? g_givenPort : g_givenPid) = value;
    } else {
      rest.push_back(argv[k]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
