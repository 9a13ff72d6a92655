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

// Connections come in the order they were queued, each with the time it was accepted; past the
// limit the rest wait in the backlog until a handed-off one is closed, or one is refused by
// the taker; after stop() none is taken.
TEST_F(ConnectionAcceptorTest, TakesConnectionsInOrderUpToItsLimitAndTheRestWaitForAClose) {
  HandedOff handedOff;
  ConnectionAcceptor acceptor(3);
  // The fifth offered is refused by the taker, which frees its place at once.
  ASSERT_TRUE(acceptor.start(m_listen.fd, handedOff.sink(4)).ok());
  std::vector<int> ports;
  for (int i = 0; i < 6; ++i) ports.push_back(connectClient());

  std::vector<HandedOff::Connection> taken = handedOff.waitFor(3);
  ASSERT_EQ(taken.size(), 3u);
  ASSERT_TRUE(waitUntilQueued(m_listen.fd, 3)) << queued(m_listen.fd) << " waiting";
  EXPECT_EQ(handedOff.offered(), 3u) << "a connection past the limit was taken";
  Clock::time_point previous{};
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].clientPort, ports[i]) << i;
    const Clock::time_point accepted = acceptor.takeAcceptedAt(taken[i].fd);
    EXPECT_GT(accepted, previous) << i;
    EXPECT_LE(accepted, Clock::now()) << i;
    previous = accepted;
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
  EXPECT_EQ(taken[3].clientPort, ports[3]);
  ASSERT_TRUE(waitUntilQueued(m_listen.fd, 2));
  EXPECT_EQ(handedOff.offered(), 4u);
  const Clock::time_point fourth = acceptor.takeAcceptedAt(taken[3].fd);
  EXPECT_GT(fourth, previous);
  EXPECT_LT(fourth, asked + 5s);
  // Another closed: the fifth is refused by the taker, so the sixth comes without a close.
  handedOff.close(1);
  acceptor.closed();
  taken = handedOff.waitFor(5);
  ASSERT_EQ(taken.size(), 5u);
  EXPECT_EQ(taken[4].clientPort, ports[5]);
  EXPECT_EQ(handedOff.offered(), 6u);

  acceptor.stop();
  handedOff.close(2);
  acceptor.closed();
  connectClient();
  ASSERT_TRUE(waitUntilQueued(m_listen.fd, 1));
  EXPECT_EQ(handedOff.offered(), 6u) << "taken after stop()";
}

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

// Out of descriptors, a connection waits in the backlog, not lost, until one is closed; then
// accepting goes on.
TEST_F(ConnectionAcceptorTest, OutOfDescriptorsConnectionsWaitUntilOneIsClosed) {
  HandedOff handedOff;
  ConnectionAcceptor acceptor(100);
  ASSERT_TRUE(acceptor.start(m_listen.fd, handedOff.sink()).ok());
  // One connection stays open throughout, so only a close can tell that room was made.
  const int held = connectClient();
  ASSERT_EQ(handedOff.waitFor(1).size(), 1u);
  EXPECT_EQ(handedOff.waitFor(1)[0].clientPort, held);
  // The clients' sockets, made now and connected once no descriptor is left.
  std::vector<int> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ASSERT_GE(clients.back(), 0);
    m_clients.push_back(clients.back());
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Every descriptor below the limit taken but one.
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(highestOpenDescriptor() + 8);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) filler.push_back(fd);
  ASSERT_FALSE(filler.empty());
  ::close(filler.back());
  filler.pop_back();

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(m_listen.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> ports;
  for (const int fd : clients) {
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ports.push_back(localPort(fd));
  }
  for (std::size_t round = 1; round <= clients.size(); ++round) {
    const std::vector<HandedOff::Connection> taken = handedOff.waitFor(round + 1);
    ASSERT_EQ(taken.size(), round + 1);
    EXPECT_EQ(taken.back().clientPort, ports[round - 1]);
    EXPECT_TRUE(waitUntilQueued(m_listen.fd, static_cast<std::uint32_t>(clients.size() - round)))
        << "round " << round << ": " << queued(m_listen.fd) << " waiting";
    // Its descriptor closed: room for the next.
    handedOff.close(round);
    acceptor.closed();
  }
  for (const int fd : filler) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  acceptor.stop();
}

}  // namespace
}  // namespace server
