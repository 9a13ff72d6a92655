// The acceptor on its own, over real loopback connections, without the HTTP library: the order
// it hands connections off in, its limit of open connections, and running out of descriptors.
#include "server/connection_acceptor.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/listen_socket.h"
#include "server/loopback_socket.h"

namespace server {
namespace {

using namespace std::chrono_literals;
using Clock = ConnectionAcceptor::Clock;

// The connections handed off: the server's socket and the client's port, in order.
class HandedOff {
 public:
  struct Connection {
    int fd;
    int clientPort;
  };

  // Takes every connection but the `refused`-th offered (counted from 0), which it closes.
  ConnectionAcceptor::HandOff sink(std::size_t refused = ~std::size_t(0)) {
    return [this, refused](int fd, const sockaddr* address, socklen_t) {
      std::string text;
      int port = -1;
      describeAddress(address, text, port);
      const std::lock_guard lock(m_mutex);
      const bool take = m_offered++ != refused;
      if (take) {
        m_taken.push_back({fd, port});
      } else {
        ::close(fd);
      }
      m_changed.notify_all();
      return take;
    };
  }

  // The connections taken once `count` have been (or all so far, after 5 s).
  std::vector<Connection> waitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, 5s, [&] { return m_taken.size() >= count; });
    return m_taken;
  }
  std::size_t offered() {
    const std::lock_guard lock(m_mutex);
    return m_offered;
  }
  // Closes the server's socket of the `index`-th taken.
  void close(std::size_t index) {
    const std::lock_guard lock(m_mutex);
    ::close(std::exchange(m_taken.at(index).fd, -1));
  }
  ~HandedOff() {
    for (const Connection& connection : m_taken) {
      if (connection.fd >= 0) ::close(connection.fd);
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Connection> m_taken;
  std::size_t m_offered = 0;
};

// The local port of a client socket.
int localPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  std::string text;
  int port = -1;
  describeAddress(reinterpret_cast<const sockaddr*>(&address), text, port);
  return port;
}

// Connections waiting in the listen backlog (the kernel's accept queue).
std::uint32_t queued(int listenFd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(listenFd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return ~0u;
  return info.tcpi_unacked;
}

// Waits until `count` connections wait in the backlog; false after 5 s.
bool waitUntilQueued(int listenFd, std::uint32_t count) {
  for (const auto end = Clock::now() + 5s; Clock::now() < end;) {
    if (queued(listenFd) == count) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

class ConnectionAcceptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Result<ListenSocket> listening = listenOn("127.0.0.1", 0);
    ASSERT_TRUE(listening.ok()) << listening.reason();
    m_listen = listening.value();
  }
  void TearDown() override {
    for (const int fd : m_clients) ::close(fd);
    ::close(m_listen.fd);
  }

  // A client connected in the backlog (or taken from it); its local port.
  int connectClient() {
    const int fd = testing::connectToLoopback(m_listen.port);
    EXPECT_GE(fd, 0);
    pollfd connected{fd, POLLOUT, 0};
    EXPECT_EQ(::poll(&connected, 1, 5000), 1);
    m_clients.push_back(fd);
    return localPort(fd);
  }

  ListenSocket m_listen;
  std::vector<int> m_clients;
};

// Ports in ascending order.
std::vector<int> sorted(std::vector<int> ports) {
  std::sort(ports.begin(), ports.end());
  return ports;
}
std::vector<int> portsOf(const std::vector<HandedOff::Connection>& taken) {
  std::vector<int> ports;
  ports.reserve(taken.size());
  for (const HandedOff::Connection& connection : taken) ports.push_back(connection.clientPort);
  return ports;
}

class AcceptingThreadsTest : public ConnectionAcceptorTest,
                             public ::testing::WithParamInterface<std::size_t> {};

// Connections are taken as they were queued, each with the time it was accepted (in exactly
// that order by one accepting thread; by several, two taken at once may be stamped either
// way); past the limit the rest wait in the backlog until a handed-off one is closed, or one is
// refused by the taker; after stop() the socket no longer listens and none is taken.
TEST_P(AcceptingThreadsTest, TakeConnectionsUpToTheLimitAndTheRestWaitForAClose) {
  const std::size_t threads = GetParam();
  const bool inOrder = threads == 1;
  HandedOff handedOff;
  ConnectionAcceptor acceptor(3, threads);
  // The fifth offered is refused by the taker, which frees its place at once.
  ASSERT_TRUE(acceptor.start(m_listen.fd, handedOff.sink(4)).ok());
  std::vector<int> ports;
  ports.reserve(6);
  for (int i = 0; i < 6; ++i) ports.push_back(connectClient());

  std::vector<HandedOff::Connection> taken = handedOff.waitFor(3);
  ASSERT_EQ(taken.size(), 3u);
  ASSERT_TRUE(waitUntilQueued(m_listen.fd, 3)) << queued(m_listen.fd) << " waiting";
  EXPECT_EQ(handedOff.offered(), 3u) << "a connection past the limit was taken";
  if (inOrder) {
    EXPECT_EQ(portsOf(taken), std::vector<int>(ports.begin(), ports.begin() + 3));
  } else {
    EXPECT_EQ(sorted(portsOf(taken)), sorted({ports.begin(), ports.begin() + 3}));
  }
  std::vector<Clock::time_point> accepted;
  for (const HandedOff::Connection& connection : taken) {
    accepted.push_back(acceptor.takeAcceptedAt(connection.fd));
    EXPECT_LE(accepted.back(), Clock::now());
  }
  if (inOrder) {
    EXPECT_TRUE(std::is_sorted(accepted.begin(), accepted.end()));
  }
  // Taken once; a descriptor it did not accept: now.
  const Clock::time_point asked = Clock::now();
  EXPECT_GE(acceptor.takeAcceptedAt(taken[0].fd), asked);
  EXPECT_GE(acceptor.takeAcceptedAt(m_listen.fd), asked);

  // One closed: the fourth is taken, and no more.
  handedOff.close(0);
  acceptor.closed();
  taken = handedOff.waitFor(4);
  ASSERT_EQ(taken.size(), 4u);
  if (inOrder) {
    EXPECT_EQ(taken[3].clientPort, ports[3]);
  }
  ASSERT_TRUE(waitUntilQueued(m_listen.fd, 2));
  EXPECT_EQ(handedOff.offered(), 4u);
  const Clock::time_point fourth = acceptor.takeAcceptedAt(taken[3].fd);
  EXPECT_GT(fourth, *std::max_element(accepted.begin(), accepted.end()));
  EXPECT_LE(fourth, Clock::now());
  // Another closed: the fifth offered is refused by the taker, so the sixth comes without a
  // close.
  handedOff.close(1);
  acceptor.closed();
  taken = handedOff.waitFor(5);
  ASSERT_EQ(taken.size(), 5u);
  ASSERT_TRUE(waitUntilQueued(m_listen.fd, 0));
  EXPECT_EQ(handedOff.offered(), 6u);
  if (inOrder) {
    EXPECT_EQ(taken[4].clientPort, ports[5]);
  }
  EXPECT_EQ(sorted(portsOf(taken)), sorted({ports[0], ports[1], ports[2], ports[3], ports[5]}));

  acceptor.stop();
  handedOff.close(2);
  acceptor.closed();
  const int late = testing::connectToLoopback(m_listen.port);
  ASSERT_GE(late, 0);
  m_clients.push_back(late);
  pollfd done{late, POLLOUT, 0};
  ASSERT_EQ(::poll(&done, 1, 5000), 1);
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(late, SOL_SOCKET, SO_ERROR, &error, &length);
  EXPECT_EQ(error, ECONNREFUSED) << "still listening after stop()";
  EXPECT_EQ(handedOff.offered(), 6u) << "taken after stop()";
}

INSTANTIATE_TEST_SUITE_P(Threads, AcceptingThreadsTest, ::testing::Values(1, 3));

// The highest descriptor open in this process.
int highestOpenDescriptor() {
  int highest = -1;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = ::readdir(dir))
    highest = std::max(highest, std::atoi(entry->d_name));
  ::closedir(dir);
  return highest;
}

// Out of descriptors, a connection waits in the backlog, not lost, until a handed-off one is
// closed; then accepting goes on. One accepting thread: a thread waiting in accept holds a
// descriptor for the connection to come (the kernel takes it first), and the test counts them.
TEST_F(ConnectionAcceptorTest, OutOfDescriptorsConnectionsWaitUntilOneIsClosed) {
  // The clients' sockets, made now and connected once descriptors are short.
  std::vector<int> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ASSERT_GE(clients.back(), 0);
    m_clients.push_back(clients.back());
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Every descriptor below the limit taken but two.
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(highestOpenDescriptor()) + 8;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) filler.push_back(fd);
  ASSERT_GE(filler.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    ::close(filler.back());
    filler.pop_back();
  }
  HandedOff handedOff;
  ConnectionAcceptor acceptor(100, 1);
  ASSERT_TRUE(acceptor.start(m_listen.fd, handedOff.sink()).ok());

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(m_listen.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> ports;
  const auto connectNext = [&] {
    const int fd = clients[ports.size()];
    // Non-blocking: EINPROGRESS, then the wait below.
    (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    pollfd connected{fd, POLLOUT, 0};
    EXPECT_EQ(::poll(&connected, 1, 5000), 1);
    ports.push_back(localPort(fd));
  };
  // The two free descriptors: two connections taken, which stay open.
  for (std::size_t i = 1; i <= 2; ++i) {
    connectNext();
    ASSERT_EQ(handedOff.waitFor(i).size(), i);
  }
  connectNext();
  connectNext();
  EXPECT_TRUE(waitUntilQueued(m_listen.fd, 2)) << queued(m_listen.fd) << " waiting";
  EXPECT_EQ(handedOff.offered(), 2u);
  // Each close makes room for the next, while others stay open.
  for (std::size_t taken = 3; taken <= 4; ++taken) {
    handedOff.close(taken - 2);
    acceptor.closed();
    const std::vector<HandedOff::Connection> all = handedOff.waitFor(taken);
    ASSERT_EQ(all.size(), taken);
    EXPECT_EQ(portsOf(all),
              std::vector<int>(ports.begin(), ports.begin() + static_cast<long>(taken)));
    EXPECT_TRUE(waitUntilQueued(m_listen.fd, static_cast<std::uint32_t>(4 - taken)));
  }
  for (const int fd : filler) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  acceptor.stop();
}

}  // namespace
}  // namespace server
